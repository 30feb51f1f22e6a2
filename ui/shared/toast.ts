// Short messages at the bottom right of a page, shared by the editor, the toolbar and the dashboard.

export type ToastKind = "success" | "error";

interface ToastLink {
  url: string;
  text: string;
}

const TOAST_LIFETIME_MS = 5000;
const TOAST_FADE_MS = 200;

const CONTAINER_ID = "toast-container";
const STYLE_ID = "quorvix-toast-style";

// Each page has its own style sheet, so the toast brings its look along once per page.
const TOAST_CSS = `
#toast-container {
  position: fixed; right: 20px; bottom: 20px; z-index: 10000;
  display: flex; flex-direction: column; gap: 8px; align-items: flex-end;
}
.quorvix-toast {
  display: flex; flex-direction: row; align-items: center; gap: 8px; max-width: 360px;
  padding: 12px 20px; border-radius: 10px; border: 1px solid rgba(255, 255, 255, 0.1);
  background: #2c2c30; color: #fafafa; font-size: 13px;
  font-family: -apple-system, BlinkMacSystemFont, "Segoe UI", Roboto, sans-serif;
  box-shadow: 0 4px 16px rgba(0, 0, 0, 0.3);
  opacity: 0; transform: translateY(10px); transition: opacity 0.2s, transform 0.2s;
}
.quorvix-toast.error { border-color: rgba(239, 68, 68, 0.4); }
.quorvix-toast.shown { opacity: 1; transform: translateY(0); }
.quorvix-toast a { color: #3b82f6; text-decoration: none; white-space: nowrap; }
.quorvix-toast.error a { color: #ef4444; }
.quorvix-toast a:hover { text-decoration: underline; }
`;

function ensureStyle(): void {
  if (document.getElementById(STYLE_ID)) return;
  const style = document.createElement("style");
  style.id = STYLE_ID;
  style.textContent = TOAST_CSS;
  document.head.append(style);
}

function container(): HTMLElement {
  const existing = document.getElementById(CONTAINER_ID);
  if (existing) return existing;
  const created = document.createElement("div");
  created.id = CONTAINER_ID;
  document.body.append(created);
  return created;
}

/** Shows `message` (plain text, never markup) for five seconds, newest at the bottom. */
export function showToast(message: string, kind: ToastKind = "success", link?: ToastLink): void {
  ensureStyle();
  const toast = document.createElement("div");
  toast.className = kind === "error" ? "quorvix-toast error" : "quorvix-toast";
  const text = document.createElement("span");
  text.textContent = message;
  toast.append(text);
  if (link) {
    const anchor = document.createElement("a");
    anchor.href = link.url;
    anchor.textContent = link.text;
    anchor.target = "_blank";
    anchor.rel = "noopener noreferrer";
    toast.append(anchor);
  }
  container().append(toast);
  requestAnimationFrame(() => toast.classList.add("shown"));
  setTimeout(() => {
    toast.classList.remove("shown");
    setTimeout(() => toast.remove(), TOAST_FADE_MS);
  }, TOAST_LIFETIME_MS);
}
