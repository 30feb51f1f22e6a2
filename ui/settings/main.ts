// The settings page, wired to the core, the shell and the cloud service.
import { getUserProfile, openFileDialog, readBaseUrl } from "../shared/api";
import { getSettings, isAuthenticated, saveSettings } from "../shared/commands";
import { openDashboardWindow } from "../shared/companion_windows";
import { SETTINGS_SIGN_IN, bindSignIn, signOut } from "../shared/pairing";
import { SettingsPage } from "./page";

const page = new SettingsPage({
  getSettings,
  saveSettings,
  isAuthenticated,
  getUserProfile,
  readBaseUrl,
  chooseFolder: async () => {
    const chosen = await openFileDialog({ directory: true, title: "Choose a save folder" });
    return typeof chosen === "string" ? chosen : null;
  },
  openDashboard: openDashboardWindow,
  bindSignIn: (hooks) => void bindSignIn(SETTINGS_SIGN_IN, hooks),
  signOut,
});

declare global {
  interface Window {
    /** The page's state, for the end-to-end tests. */
    quorvixSettings?: { page: SettingsPage; loaded: Promise<void> };
  }
}

window.quorvixSettings = { page, loaded: page.start() };
