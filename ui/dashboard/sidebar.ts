// The sidebar's account block and its three buttons: settings, sign-out and the folder import.
import { clearToken } from "../shared/commands";
import { getUserProfile } from "../shared/api";
import { openSettingsWindow } from "../shared/companion_windows";
import { showToast } from "../shared/toast";
import { signedIn } from "./signed_in";

function byId<T extends HTMLElement = HTMLElement>(id: string): T {
  return document.getElementById(id) as T;
}

/** Shows the signed-in user, or hides the block when there is none. */
export async function loadSidebarUser(): Promise<void> {
  const block = byId("sidebar-user");
  if (!(await signedIn())) {
    block.hidden = true;
    return;
  }
  const profile = await getUserProfile();
  if (!profile) {
    block.hidden = true;
    return;
  }
  const avatar = byId<HTMLImageElement>("sidebar-avatar");
  if (typeof profile.image === "string" && profile.image !== "") {
    avatar.src = profile.image;
    avatar.hidden = false;
  } else {
    avatar.removeAttribute("src");
    avatar.hidden = true;
  }
  byId("sidebar-name").textContent = profile.name || "User";
  byId("sidebar-email").textContent = profile.email || "";
  block.hidden = false;
}

/** Forgets the token; `reload` shows the current page as a signed-out user sees it. */
export async function signOut(reload: () => Promise<void>): Promise<void> {
  try {
    await clearToken();
  } catch (error) {
    console.error("Sign out failed:", error);
    showToast("Failed to sign out", "error");
    return;
  }
  byId("sidebar-user").hidden = true;
  showToast("Signed out successfully");
  await reload();
}

export function openSettings(): void {
  openSettingsWindow().catch((error: unknown) => console.error("Failed to open settings:", error));
}
