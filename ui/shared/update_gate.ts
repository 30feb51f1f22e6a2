// The full-window notice that stops an outdated client, and the version order it is decided by.
import { CLIENT_VERSION, UPDATE_DOWNLOAD_URL } from "./cloud_http";
import { openExternalUrl } from "./desktop_wrappers";

/** Options of the gate; any other member (the rest of a 426 answer) is ignored. */
export interface UpdateGateOptions {
  message?: unknown;
  downloadUrl?: unknown;
}

const GATE_ATTRIBUTE = "data-quorvix-update-gate";
const GATE_TITLE = "Update required";
const GATE_BUTTON_TEXT = "Download the latest version";
const DEFAULT_GATE_MESSAGE = `This version of Quorvix (${CLIENT_VERSION}) is no longer supported. Please update to continue.`;

function versionPieces(version: string): number[] {
  const pieces = version.replace(/^[vV]/, "").split(/[.+-]/);
  return [0, 1, 2].map((i) => {
    const digits = /^\d+/.exec(pieces[i] ?? "");
    return digits ? Number.parseInt(digits[0], 10) : 0;
  });
}

/**
 * Negative, zero or positive as `a` is lower than, equal to or higher than `b`. Only the first three
 * numbers count: suffixes such as "-rc" or "+build" and a fourth number carry no order.
 */
export function compareVersions(a: string, b: string): number {
  const left = versionPieces(a);
  const right = versionPieces(b);
  for (let i = 0; i < 3; i++) {
    const difference = left[i] - right[i];
    if (difference !== 0) return difference;
  }
  return 0;
}

let gateShown = false;

function nonEmptyString(value: unknown): string | undefined {
  return typeof value === "string" && value !== "" ? value : undefined;
}

function element(tag: string, text: string, css: string): HTMLElement {
  const node = document.createElement(tag);
  node.textContent = text;
  node.style.cssText = css;
  return node;
}

/**
 * Covers the page with the update notice, once per page; it never closes. A second answer of 426, or
 * a second copy of this module bundled into the same page, finds the gate already there.
 */
export function showUpdateGate(options: UpdateGateOptions = {}): void {
  if (typeof document === "undefined") return;
  if (gateShown || document.querySelector(`[${GATE_ATTRIBUTE}]`)) return;
  gateShown = true;

  const gate = document.createElement("div");
  gate.setAttribute(GATE_ATTRIBUTE, "");
  gate.style.cssText =
    "position:fixed;top:0;right:0;bottom:0;left:0;z-index:2147483647;display:flex;flex-direction:column;" +
    "align-items:center;justify-content:center;gap:14px;padding:24px;text-align:center;background:#0b0b0f;" +
    "color:#fff;font-family:system-ui,-apple-system,'Segoe UI',sans-serif;";

  const downloadUrl = nonEmptyString(options.downloadUrl) ?? UPDATE_DOWNLOAD_URL;
  const button = element(
    "button",
    GATE_BUTTON_TEXT,
    "margin-top:8px;padding:10px 18px;border:none;border-radius:8px;background:#2563eb;color:#fff;" + "font-size:14px;font-weight:600;cursor:pointer;",
  );
  button.setAttribute("type", "button");
  button.addEventListener("click", () => {
    openExternalUrl(downloadUrl).catch(() => undefined);
  });

  gate.append(
    element("div", "\u2B06\uFE0F", "font-size:40px;"),
    element("div", GATE_TITLE, "font-size:18px;font-weight:600;"),
    element("div", nonEmptyString(options.message) ?? DEFAULT_GATE_MESSAGE, "font-size:13px;opacity:0.75;max-width:360px;line-height:1.5;"),
    button,
  );

  if (document.body) {
    document.body.appendChild(gate);
  } else {
    document.addEventListener("DOMContentLoaded", () => document.body.appendChild(gate), { once: true });
  }
}
