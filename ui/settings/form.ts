// The preferences form and the record it edits. The form shows every field but the service address;
// a save writes the controls' values over the record this window holds, so whatever the window does
// not show is written back as it was stored.
import type { AppSettings } from "../shared/commands";
import { DEFAULT_BASE_URL } from "../shared/service";
import { byId } from "./dom";

/** What the controls hold. */
export interface FormValues {
  /** The folder field's text; empty when no folder is set. */
  saveFolder: string;
  autoCopy: boolean;
  hotkeyRegion: string;
  hotkeyFullscreen: string;
  hotkeyWindow: string;
  startOnLogin: boolean;
  showToolbar: boolean;
}

const FIELD_IDS = {
  saveFolder: "save-folder",
  autoCopy: "auto-copy",
  hotkeyRegion: "hotkey-region",
  hotkeyFullscreen: "hotkey-fullscreen",
  hotkeyWindow: "hotkey-window",
  startOnLogin: "start-login",
  showToolbar: "show-toolbar",
} as const satisfies Record<keyof FormValues, string>;

type TextField = "saveFolder" | "hotkeyRegion" | "hotkeyFullscreen" | "hotkeyWindow";
type CheckField = Exclude<keyof FormValues, TextField>;
const TEXT_FIELDS: readonly TextField[] = ["saveFolder", "hotkeyRegion", "hotkeyFullscreen", "hotkeyWindow"];
const CHECK_FIELDS: readonly CheckField[] = ["autoCopy", "startOnLogin", "showToolbar"];

export function formFromSettings(settings: AppSettings): FormValues {
  return {
    saveFolder: settings.save_folder ?? "",
    autoCopy: settings.auto_copy_clipboard,
    hotkeyRegion: settings.hotkeys.region,
    hotkeyFullscreen: settings.hotkeys.fullscreen,
    hotkeyWindow: settings.hotkeys.active_window,
    startOnLogin: settings.start_on_login,
    showToolbar: settings.show_toolbar_on_start,
  };
}

/**
 * The record a save writes: the controls' values over `stored` (the record this window loaded or
 * last saved, null when none could be read). An empty service address becomes the built-in one.
 */
export function settingsFromForm(form: FormValues, stored: AppSettings | null): AppSettings {
  const storedUrl = stored?.quorvix_url;
  return {
    ...stored,
    save_folder: form.saveFolder === "" ? null : form.saveFolder,
    auto_copy_clipboard: form.autoCopy,
    start_on_login: form.startOnLogin,
    show_toolbar_on_start: form.showToolbar,
    hotkeys: {
      ...stored?.hotkeys,
      region: form.hotkeyRegion,
      fullscreen: form.hotkeyFullscreen,
      active_window: form.hotkeyWindow,
    },
    quorvix_url: typeof storedUrl === "string" && storedUrl !== "" ? storedUrl : DEFAULT_BASE_URL,
  };
}

const input = (doc: Document, id: string) => byId<HTMLInputElement>(doc, id);

export function readForm(doc: Document = document): FormValues {
  const values = {} as FormValues;
  for (const key of TEXT_FIELDS) values[key] = input(doc, FIELD_IDS[key]).value;
  for (const key of CHECK_FIELDS) values[key] = input(doc, FIELD_IDS[key]).checked;
  return values;
}

export function writeForm(values: FormValues, doc: Document = document): void {
  for (const key of TEXT_FIELDS) input(doc, FIELD_IDS[key]).value = values[key];
  for (const key of CHECK_FIELDS) input(doc, FIELD_IDS[key]).checked = values[key];
}
