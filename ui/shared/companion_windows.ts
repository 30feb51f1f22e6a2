// The dashboard and the settings window exist at most once: asking for one that is already open
// brings it forward instead of opening a second copy.
import { createWindow, focusWindow, prepareWindow, showWindow, windowExists, type WindowOptions } from "./shell";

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

/**
 * How long a dashboard prepared for a click that may come waits for it. A dashboard kept ready all day
 * would hold its web process (some 30 MiB) all day; this one holds it for a few seconds at most.
 */
export const DASHBOARD_SPARE_EXPIRES_MS = 5000;

/**
 * Starts the dashboard's window and web process, hidden, for a click that is about to open it: the
 * dashboard opened within DASHBOARD_SPARE_EXPIRES_MS takes that window, and no other is prepared
 * after it. Nothing is prepared while the dashboard is open, as the click only brings it forward.
 */
export async function prepareDashboardWindow(): Promise<void> {
  if (await windowExists(DASHBOARD_LABEL)) return;
  await prepareWindow(DASHBOARD_WINDOW, { expiresAfterMs: DASHBOARD_SPARE_EXPIRES_MS });
}
