// The toolbar window's second form: account, recent captures and shortcuts. It opens on the home
// screen whether or not anyone is signed in; the login screen is reached by signing out, by a new
// token whose profile cannot be fetched, or by the home screen's "Sign in" while nobody is. Every
// screen but the loading one has its way back to the capture bar.
import { type UserProfile, getUserProfile } from "../shared/api";
import { type CaptureWithSync, bytesToDataUrl, getThumbnail, isAuthenticated, readFileBytes, setPendingCapture } from "../shared/commands";
import { type SignInMethod, TOOLBAR_SIGN_IN, bindSignIn, signOut } from "../shared/pairing";
import { loadRecentList } from "./home_recent";
import { HOME_PANEL_MARKUP } from "./home_template";
import { RecentThumbnails } from "./recent_thumbnails";

/** What the panel asks of the toolbar page it lives in. */
export interface HomePanelActions {
  /** Puts the window back into the capture bar form (expanded, always on top). */
  backToToolbar(): Promise<void>;
  /** Starts a region capture; the panel calls backToToolbar first. */
  startRegionCapture(): Promise<void>;
  /** Opens a stored capture in the next numbered editor window (record id, bytes already handed over). */
  openEditor(captureId: string): Promise<boolean>;
  /** Starts an editor ahead, for a stored capture the user is about to open. */
  prepareEditor(): void;
  openDashboard(): Promise<void>;
  openSettings(): Promise<void>;
}

export interface HomePanel {
  /** Called each time the window has switched into the home panel form. */
  show(): Promise<void>;
}

type HomeScreen = "loading" | "login" | "home";

const BROWSER_PROFILE_FAILED = "Token received but profile fetch failed.";
const TOKEN_PROFILE_FAILED = "Token saved but failed to fetch profile. Check your token.";
const DEFAULT_USER_NAME = "User";

/** Hands a stored capture's file to the core and opens it in an editor; failures are logged. */
export async function openLocalCapture(record: Pick<CaptureWithSync, "id" | "filepath">, actions: HomePanelActions): Promise<void> {
  try {
    await setPendingCapture(await readFileBytes(record.filepath));
    await actions.openEditor(record.id);
  } catch (error) {
    console.error("Failed to open local capture:", error);
  }
}

/** Builds the panel inside `container` (the page's #home-panel element). */
export function mountHomePanel(container: HTMLElement, actions: HomePanelActions): HomePanel {
  container.classList.add("home-panel");
  container.innerHTML = HOME_PANEL_MARKUP;
  const part = <T extends HTMLElement = HTMLElement>(id: string) => container.querySelector<T>(`#${id}`)!;

  const screens: Record<HomeScreen, HTMLElement> = {
    loading: part("screen-loading"),
    login: part("screen-login"),
    home: part("screen-home"),
  };
  const userBar = part("user-bar");
  const avatar = part<HTMLImageElement>("user-avatar");
  const userName = part("user-name");
  const logout = part("btn-logout");
  const signIn = part("btn-home-signin");
  const loginError = part("login-error");
  const recentList = part("recent-list");
  // A picture address that no longer answers would show as a broken image beside the name.
  avatar.addEventListener("error", () => (avatar.hidden = true));

  let profile: UserProfile | null = null;
  // Every showing and every sign-in starts a new load of the list; only the newest may draw it.
  let listLoads = 0;
  const thumbnails = new RecentThumbnails({
    read: (filepath) => getThumbnail(filepath, "normal"),
    createUrl: bytesToDataUrl,
    revokeUrl: (url) => URL.revokeObjectURL(url),
  });

  const showScreen = (screen: HomeScreen) => {
    for (const [name, node] of Object.entries(screens)) node.hidden = name !== screen;
    container.dataset.screen = screen;
  };

  const showUser = (): Promise<void> => {
    userBar.hidden = profile === null;
    logout.hidden = profile === null;
    signIn.hidden = profile !== null;
    const image = profile?.image;
    if (image) avatar.src = image;
    else avatar.removeAttribute("src");
    avatar.hidden = !image;
    userName.textContent = profile?.name || profile?.email || DEFAULT_USER_NAME;
    const load = ++listLoads;
    thumbnails.reset();
    const hooks = {
      openCapture: (record: CaptureWithSync) => void openLocalCapture(record, actions),
      showThumbnail: (frame: HTMLElement, filepath: string) => void thumbnails.show(frame, filepath),
      aboutToOpen: () => actions.prepareEditor(),
    };
    return loadRecentList(recentList, profile !== null, hooks, () => load === listLoads);
  };

  const show = async (): Promise<void> => {
    showScreen("loading");
    try {
      profile = (await isAuthenticated()) ? await getUserProfile() : null;
    } catch (error) {
      console.error("Auth check failed:", error);
      profile = null;
    }
    const listed = showUser();
    showScreen("home");
    await listed;
  };

  const signedIn = async (method: SignInMethod): Promise<void> => {
    showScreen("loading");
    profile = await getUserProfile();
    if (profile === null) {
      loginError.textContent = method === "browser" ? BROWSER_PROFILE_FAILED : TOKEN_PROFILE_FAILED;
      loginError.hidden = false;
      showScreen("login");
      return;
    }
    // A message left from an earlier attempt must not greet the user after a later sign-out.
    loginError.hidden = true;
    const listed = showUser();
    showScreen("home");
    await listed;
  };

  const signOutClicked = async (): Promise<void> => {
    try {
      await signOut();
    } catch (error) {
      // The token is still stored: showing the login screen would tell the user otherwise.
      console.error("Failed to sign out:", error);
      return;
    }
    profile = null;
    showScreen("login");
  };

  const on = (id: string, handler: () => Promise<unknown>, failure: string) =>
    part(id).addEventListener("click", () => {
      handler().catch((error: unknown) => console.error(failure, error));
    });

  on("btn-home-back", () => actions.backToToolbar(), "Failed to return to the toolbar:");
  on("btn-login-back", () => actions.backToToolbar(), "Failed to return to the toolbar:");
  on(
    "btn-home-signin",
    async () => {
      loginError.hidden = true;
      showScreen("login");
    },
    "Failed to show the login screen:",
  );
  on(
    "btn-home-capture",
    async () => {
      await actions.backToToolbar();
      await actions.startRegionCapture();
    },
    "Failed to start capture:",
  );
  on("btn-view-all", () => actions.openDashboard(), "Failed to open dashboard:");
  on("btn-home-settings", () => actions.openSettings(), "Failed to open settings:");
  on("btn-logout", signOutClicked, "Failed to sign out:");
  bindSignIn(TOOLBAR_SIGN_IN, { onSignedIn: signedIn }, container.ownerDocument);

  showScreen("loading");
  return { show };
}
