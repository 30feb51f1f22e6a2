// The dashboard and the settings window exist at most once: asking for one that is already open
// brings it forward instead of opening a second copy.
import { createWindow, focusWindow, showWindow, windowExists, type WindowOptions } from "./shell";

const DASHBOARD_LABEL = "dashboard";
const SETTINGS_LABEL = "settings";

export const DASHBOARD_WINDOW: WindowOptions = {
  url: "dashboard.html",
  title: "Quorvix — Dashboard",
  width: 900,
  height: 650,
  center: true,
  ownWebProcess: true,
};

const SETTINGS_WINDOW: WindowOptions = {
  url: "settings.html",
  title: "Quorvix Preferences",
  width: 500,
  height: 600,
  center: true,
  resizable: false,
};

/** Shows and focuses the window named `label`, or creates it when there is none. */
async function openSingleWindow(label: string, options: WindowOptions): Promise<void> {
  if (await windowExists(label)) {
    await showWindow(label);
    await focusWindow(label);
    return;
  }
  await createWindow(label, options);
}

export const openDashboardWindow = (): Promise<void> => openSingleWindow(DASHBOARD_LABEL, DASHBOARD_WINDOW);
export const openSettingsWindow = (): Promise<void> => openSingleWindow(SETTINGS_LABEL, SETTINGS_WINDOW);
