// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

// The shell operations the toolbar sends, as the core receives them; the dashboard is open or not.
const shell = vi.hoisted(() => ({ calls: [] as [string, Record<string, unknown>][], dashboardOpen: false, prepareFails: false }));
vi.mock("../shared/ipc", () => ({
  callShell: vi.fn(async (operation: string, args: Record<string, unknown> = {}) => {
    shell.calls.push([operation, args]);
    if (operation === "window_exists") return args.label === "dashboard" && shell.dashboardOpen;
    if (operation === "window_prepare" && shell.prepareFails) throw "no display";
    return null;
  }),
}));

import { DASHBOARD_SPARE_EXPIRES_MS, DASHBOARD_WINDOW, prepareDashboardWindow } from "../shared/companion_windows";
import { prepareOnHover } from "./dashboard_hover";

const settle = () => new Promise((resolve) => setTimeout(resolve, 0));
const prepared = () => shell.calls.filter(([operation]) => operation === "window_prepare").map(([, args]) => args);

let bar: HTMLButtonElement;
let panel: HTMLButtonElement;

beforeEach(() => {
  shell.calls = [];
  shell.dashboardOpen = false;
  shell.prepareFails = false;
  document.body.innerHTML = `<button id="tb-dashboard"></button><button id="btn-view-all"></button><button id="tb-region"></button>`;
  bar = document.getElementById("tb-dashboard") as HTMLButtonElement;
  panel = document.getElementById("btn-view-all") as HTMLButtonElement;
  prepareOnHover([bar, panel], prepareDashboardWindow);
});

afterEach(() => vi.restoreAllMocks());

const pointer = (target: HTMLElement, ...kinds: string[]) => {
  for (const kind of kinds) target.dispatchEvent(new PointerEvent(kind, { bubbles: kind !== "pointerenter" && kind !== "pointerleave" }));
};

describe("the pointer on a button that opens the dashboard", () => {
  it("prepares one dashboard window, for one use, with the options the click opens it with", async () => {
    pointer(bar, "pointerenter");
    await settle();
    expect(prepared()).toEqual([{ ...DASHBOARD_WINDOW, oneAtATime: false, keepDrawn: false, expiresAfterMs: DASHBOARD_SPARE_EXPIRES_MS }]);
  });

  it("prepares once for a hover, however the pointer moves over the button", async () => {
    pointer(bar, "pointerenter", "pointermove", "pointermove", "pointerover", "pointermove", "pointerdown", "pointerup");
    await settle();
    expect(prepared()).toHaveLength(1);
  });

  it("prepares again when the pointer comes back, which keeps the waiting window for longer", async () => {
    pointer(bar, "pointerenter", "pointermove", "pointerleave");
    await settle();
    pointer(panel, "pointerenter");
    await settle();
    pointer(bar, "pointerenter");
    await settle();
    expect(prepared()).toHaveLength(3);
  });

  it("sends nothing more while a preparation is still under way", async () => {
    pointer(bar, "pointerenter", "pointerleave", "pointerenter");
    await settle();
    expect(prepared()).toHaveLength(1);
  });

  it("prepares nothing while the dashboard is open: the click brings that one forward", async () => {
    shell.dashboardOpen = true;
    pointer(bar, "pointerenter");
    await settle();
    expect(shell.calls.map(([operation]) => operation)).toEqual(["window_exists"]);
  });

  it("ignores other buttons", async () => {
    pointer(document.getElementById("tb-region")!, "pointerenter", "pointermove");
    await settle();
    expect(shell.calls).toEqual([]);
  });

  it("logs a preparation that failed and prepares again on the next hover", async () => {
    const errors = vi.spyOn(console, "error").mockImplementation(() => undefined);
    shell.prepareFails = true;
    pointer(bar, "pointerenter");
    await settle();
    expect(errors).toHaveBeenCalledWith("Failed to prepare the dashboard:", "no display");
    shell.prepareFails = false;
    pointer(bar, "pointerleave", "pointerenter");
    await settle();
    expect(prepared()).toHaveLength(2);
  });
});
