// The Account section: whether a token is stored, who the user is, and what follows a sign-in or a
// sign-out. The sign-in flows themselves are the shared ones; this file brings the section's states.
import type { UserProfile } from "../shared/api";
import type { SignInMethod } from "../shared/pairing";
import { byId } from "./dom";

const CONNECTED_TEXT = "Connected to Quorvix";
const NOT_CONNECTED_TEXT = "Not connected";
const CONNECTED_COLOR = "#22c55e";
const TOKEN_CONNECTED_TEXT = "Connected!";
const TOKEN_UNVERIFIED_TEXT = "Token saved but could not verify. Check that the token is valid.";
const TOKEN_UNVERIFIED_COLOR = "#f59e0b";

/** Shows the connected or the not-connected state; signing out also forgets the shown user. */
export function showAccountState(connected: boolean, doc: Document = document): void {
  const label = byId(doc, "auth-label");
  label.textContent = connected ? CONNECTED_TEXT : NOT_CONNECTED_TEXT;
  label.style.color = connected ? CONNECTED_COLOR : "";
  byId(doc, "btn-login").hidden = connected;
  byId(doc, "btn-logout").hidden = !connected;
  byId(doc, "token-input-section").hidden = connected;
  if (!connected) byId(doc, "user-profile").hidden = true;
}

/** Fills the profile block; it stays hidden when no profile came back. */
export function showProfile(profile: UserProfile | null, doc: Document = document): void {
  const block = byId(doc, "user-profile");
  if (!profile) {
    block.hidden = true;
    return;
  }
  const avatar = byId<HTMLImageElement>(doc, "profile-avatar");
  const image = typeof profile.image === "string" ? profile.image : "";
  if (image !== "") avatar.src = image;
  else avatar.removeAttribute("src");
  avatar.hidden = image === "";
  // A picture that cannot be loaded is left out rather than shown as a broken image.
  avatar.onerror = () => {
    avatar.hidden = true;
  };
  byId(doc, "profile-name").textContent = typeof profile.name === "string" && profile.name !== "" ? profile.name : "User";
  byId(doc, "profile-email").textContent = typeof profile.email === "string" ? profile.email : "";
  block.hidden = false;
}

function showTokenStatus(doc: Document, text: string | null, color = ""): void {
  const line = byId(doc, "token-status");
  line.textContent = text ?? "";
  line.style.color = color;
  line.hidden = text === null;
}

/** The section's step after a token has been stored by either sign-in flow. */
export async function afterSignIn(method: SignInMethod, fetchProfile: () => Promise<UserProfile | null>, doc: Document = document): Promise<void> {
  showAccountState(true, doc);
  // A message left by an earlier pasted token would contradict the connected state.
  if (method === "browser") showTokenStatus(doc, null);
  const profile = await fetchProfile();
  showProfile(profile, doc);
  if (method === "token") {
    if (profile) showTokenStatus(doc, TOKEN_CONNECTED_TEXT, CONNECTED_COLOR);
    else showTokenStatus(doc, TOKEN_UNVERIFIED_TEXT, TOKEN_UNVERIFIED_COLOR);
  }
}

/** The section after the token has been removed. */
export function afterSignOut(doc: Document = document): void {
  showAccountState(false, doc);
  showTokenStatus(doc, null);
}
