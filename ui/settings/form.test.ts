// @vitest-environment happy-dom
import { describe, expect, it } from "vitest";
import type { AppSettings } from "../shared/commands";
import { DEFAULT_BASE_URL } from "../shared/service";
import { type FormValues, formFromSettings, readForm, settingsFromForm, writeForm } from "./form";
import { settingsPage } from "./test_page";

const stored: AppSettings = {
  save_folder: "/home/ana/Shots",
  auto_copy_clipboard: false,
  start_on_login: true,
  show_toolbar_on_start: false,
  hotkeys: { region: "Alt+1", fullscreen: "Alt+2", active_window: "Super+W" },
  quorvix_url: "https://cloud.example.test",
};

describe("the form and the stored record", () => {
  it.each<[string, AppSettings, Partial<FormValues>, Partial<AppSettings>]>([
    ["a null save folder shows empty and saves null", { ...stored, save_folder: null }, {}, { save_folder: null }],
    ["a chosen folder is saved", { ...stored, save_folder: null }, { saveFolder: "/srv/pics" }, { save_folder: "/srv/pics" }],
    ["an empty service address is saved as the built-in one", { ...stored, quorvix_url: "" }, {}, { quorvix_url: DEFAULT_BASE_URL }],
    [
      "check boxes are saved as edited, the address as stored",
      stored,
      { autoCopy: true, startOnLogin: false, showToolbar: true },
      { auto_copy_clipboard: true, start_on_login: false, show_toolbar_on_start: true },
    ],
    ["a stored address is kept exactly, trailing slash and all", { ...stored, quorvix_url: "http://127.0.0.1:9/" }, {}, {}],
  ])("%s", (_name, record, edits, changed) => {
    const form = { ...formFromSettings(record), ...edits };
    expect(settingsFromForm(form, record)).toEqual({ ...record, ...changed });
  });

  it("hotkey texts round-trip unchanged, whatever they say", () => {
    const odd = { ...stored, hotkeys: { region: "", fullscreen: "Ctrl+Shift+F ", active_window: "Ünïcode+Ä" } };
    expect(settingsFromForm(formFromSettings(odd), odd).hotkeys).toEqual(odd.hotkeys);
  });

  it("members the window does not know are written back as stored", () => {
    const withMore = { ...stored, theme: "dark", hotkeys: { ...stored.hotkeys, extra: "F9" } } as AppSettings;
    expect(settingsFromForm(formFromSettings(withMore), withMore)).toEqual(withMore);
  });

  it("without a stored record the service address is the built-in one", () => {
    expect(settingsFromForm(formFromSettings(stored), null)).toEqual({ ...stored, quorvix_url: DEFAULT_BASE_URL });
  });
});

describe("the controls", () => {
  it("start with the page's defaults", () => {
    expect(readForm(settingsPage())).toEqual({
      saveFolder: "",
      autoCopy: true,
      hotkeyRegion: "Ctrl+Shift+S",
      hotkeyFullscreen: "Ctrl+Shift+F",
      hotkeyWindow: "Ctrl+Shift+W",
      startOnLogin: false,
      showToolbar: true,
    });
  });

  it("show a record and read it back", () => {
    const doc = settingsPage();
    writeForm(formFromSettings(stored), doc);
    expect(settingsFromForm(readForm(doc), stored)).toEqual(stored);
  });

  it.each(["save-folder", "hotkey-region", "hotkey-fullscreen", "hotkey-window"])("%s cannot be typed into", (id) => {
    expect((settingsPage().getElementById(id) as HTMLInputElement).readOnly).toBe(true);
  });
});
