// The settings window: loads the preferences and the account state once when it opens, keeps the
// user's edits in the controls until "Save", and offers the account's sign-in and sign-out.
import type { UserProfile } from "../shared/api";
import type { AppSettings } from "../shared/commands";
import { errorObjectMessage } from "../shared/failure";
import type { SignInHooks } from "../shared/pairing";
import { afterSignIn, afterSignOut, showAccountState, showProfile } from "./account";
import { byId } from "./dom";
import { formFromSettings, readForm, settingsFromForm, writeForm } from "./form";

const SAVE_TEXT = "Save";
const SAVED_TEXT = "Saved!";
const SAVED_SHOWN_MS = 2000;
const LOAD_FAILED_TEXT = "Could not load preferences.";

/** What the page needs from the core, the shell and the cloud service. */
export interface SettingsDeps {
  getSettings(): Promise<AppSettings>;
  saveSettings(settings: AppSettings): Promise<unknown>;
  isAuthenticated(): Promise<boolean>;
  getUserProfile(): Promise<UserProfile | null>;
  /** The base URL read afresh from the stored settings, or the built-in one. */
  readBaseUrl(): Promise<string>;
  /** The chosen folder, or null when the dialog was cancelled. */
  chooseFolder(): Promise<string | null>;
  openDashboard(): Promise<void>;
  /** Connects the section's sign-in buttons to the shared flows. */
  bindSignIn(hooks: SignInHooks): void;
  signOut(): Promise<unknown>;
}

/** A command fails with a plain string, which has no message of its own to show. */
function loadFailedText(error: unknown): string {
  const message = errorObjectMessage(error);
  return message !== undefined ? `Could not load preferences: ${message}` : LOAD_FAILED_TEXT;
}

export class SettingsPage {
  /** The record as last loaded or saved; null until one has been read. */
  record: AppSettings | null = null;
  private savedTimer: ReturnType<typeof setTimeout> | undefined;
  /** Why loading failed, shown in the account's message line; null when all was loaded. */
  private loadFailure: string | null = null;

  constructor(
    private readonly deps: SettingsDeps,
    private readonly doc: Document = document,
  ) {}

  /** Wires the controls and loads the page's state. Settles once everything shown has been loaded. */
  async start(): Promise<void> {
    this.bindControls();
    await this.load();
  }

  private bindControls(): void {
    byId(this.doc, "btn-choose-folder").addEventListener("click", () => void this.chooseFolder());
    byId(this.doc, "btn-save-settings").addEventListener("click", () => void this.save());
    byId(this.doc, "btn-open-dashboard").addEventListener("click", () => void this.openDashboard());
    byId(this.doc, "btn-logout").addEventListener("click", () => void this.signOut());
    this.deps.bindSignIn({
      onSignedIn: async (method) => {
        this.showMessageLine();
        await afterSignIn(method, this.deps.getUserProfile, this.doc);
      },
      baseUrl: () => this.baseUrl(),
    });
  }

  // The settings and the account are loaded apart, so that a settings file that cannot be read
  // still leaves the account section telling the truth.
  async load(): Promise<void> {
    try {
      this.record = await this.deps.getSettings();
      writeForm(formFromSettings(this.record), this.doc);
    } catch (error) {
      this.showLoadFailure(error);
    }
    try {
      const connected = await this.deps.isAuthenticated();
      showAccountState(connected, this.doc);
      if (connected) showProfile(await this.deps.getUserProfile(), this.doc);
    } catch (error) {
      this.showLoadFailure(error);
    }
  }

  private showLoadFailure(error: unknown): void {
    this.loadFailure = loadFailedText(error);
    this.showMessageLine();
  }

  // Once the account has changed, a message of an earlier sign-in attempt no longer holds; a failure
  // to load the preferences still does.
  private showMessageLine(): void {
    const line = byId(this.doc, "auth-error");
    line.textContent = this.loadFailure ?? "";
    line.hidden = this.loadFailure === null;
  }

  /** The address sign-in uses: the loaded record's, else the stored one read again, else the built-in one. */
  async baseUrl(): Promise<string> {
    const url = this.record?.quorvix_url;
    return typeof url === "string" && url !== "" ? url : this.deps.readBaseUrl();
  }

  async chooseFolder(): Promise<void> {
    let folder: string | null;
    try {
      folder = await this.deps.chooseFolder();
    } catch (error) {
      console.error("Failed to choose a folder:", error);
      return;
    }
    if (typeof folder === "string" && folder !== "") byId<HTMLInputElement>(this.doc, "save-folder").value = folder;
  }

  async save(): Promise<boolean> {
    const button = byId<HTMLButtonElement>(this.doc, "btn-save-settings");
    // Without a loaded record the stored one is asked for again, so that a save does not replace
    // the fields this window does not show with defaults after a passing read failure.
    let stored = this.record;
    if (stored === null) stored = await this.deps.getSettings().catch(() => null);
    const settings = settingsFromForm(readForm(this.doc), stored);
    try {
      await this.deps.saveSettings(settings);
    } catch (error) {
      console.error("Failed to save settings:", error);
      return false;
    }
    this.record = settings;
    clearTimeout(this.savedTimer);
    button.textContent = SAVED_TEXT;
    this.savedTimer = setTimeout(() => {
      button.textContent = SAVE_TEXT;
    }, SAVED_SHOWN_MS);
    return true;
  }

  async openDashboard(): Promise<void> {
    try {
      await this.deps.openDashboard();
    } catch (error) {
      console.error("Failed to open dashboard:", error);
    }
  }

  async signOut(): Promise<void> {
    try {
      await this.deps.signOut();
    } catch (error) {
      console.error("Failed to sign out:", error);
      return;
    }
    this.showMessageLine();
    afterSignOut(this.doc);
  }
}
