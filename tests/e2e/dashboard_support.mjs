// The dashboard window of a running program, with a history seeded from files in the test home and
// a record of the toasts and thumbnail reads of its page.
import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { command } from "./harness/cloud_app.mjs";
import { png } from "./harness/png.mjs";

export const DASHBOARD_WINDOW = { label: "dashboard", url: "dashboard.html", title: "Quorvix — Dashboard", width: 900, height: 650, center: true };

/** Calls a shell operation from the driver's current page. */
export async function shell(app, operation, args = {}) {
  const { status, body } = await app.driver.execute(
    `const [operation, args] = arguments;
     return fetch(location.origin + "/shell/" + operation, { method: "POST", headers: { "Content-Type": "application/json" }, body: JSON.stringify(args) })
       .then(async (r) => ({ status: r.status, body: JSON.parse(await r.text()) }));`,
    [operation, args],
  );
  if (status !== 200) throw new Error(`${operation}: ${JSON.stringify(body)}`);
  return body;
}

let fileCounter = 0;

/** A history record of a file of our own, as an import would write it. */
export function captureRecord(id, filepath, createdMs, width = 16, height = 10) {
  return { id, filepath, thumbnail_path: null, width, height, created_at: new Date(createdMs).toISOString(), uploaded_media_id: null, annotations_json: null };
}

/**
 * Writes one PNG per name into the test home and records each in the history, the first name the
 * newest; answers the records. `at` is the creation time of the newest.
 */
export async function seedCaptures(app, home, names, { at = Date.now(), bytes = null } = {}) {
  const folder = join(home.home, "fixtures");
  mkdirSync(folder, { recursive: true });
  const records = [];
  for (const [i, name] of names.entries()) {
    const dir = join(folder, String(++fileCounter));
    mkdirSync(dir);
    const filepath = join(dir, name);
    writeFileSync(filepath, bytes ?? png(16, 10, fileCounter));
    const record = captureRecord(`seed-${fileCounter}`, filepath, at - i * 1000);
    await command(app, "add_capture_record", { record });
    records.push(record);
  }
  return records;
}

/** Empties the history and the upload queue. */
export async function clearHistory(app) {
  for (const entry of await command(app, "get_pending_uploads")) await command(app, "mark_upload_done", { id: entry.id });
  for (const record of await command(app, "get_recent_captures", { limit: 100000 })) await command(app, "delete_capture_record", { id: record.id });
}

// Keeps every toast text of the page in `window.__toasts` and every text of its progress line in
// `window.__progress`, and counts the page's thumbnail requests (`window.__reads`), its reads of
// whole files (`window.__fileReads`) and its object URLs, from the moment it is installed.
const PAGE_PROBES = `
  if (!window.__probes) {
    window.__probes = true;
    window.__toasts = [];
    window.__reads = [];
    window.__fileReads = [];
    window.__urls = { created: 0, revoked: 0 };
    window.__progress = [];
    const line = document.getElementById("progress-line");
    new MutationObserver(() => { if (!line.hidden) window.__progress.push(line.textContent); }).observe(line, { childList: true, characterData: true, subtree: true, attributes: true });
    new MutationObserver((changes) => {
      for (const change of changes) for (const node of change.addedNodes)
        if (node.classList?.contains("quorvix-toast")) window.__toasts.push([node.classList.contains("error") ? "error" : "success", node.firstChild.textContent]);
    }).observe(document.body, { childList: true, subtree: true });
    const fetchBefore = window.fetch;
    window.fetch = function (input, init) {
      const url = String(input?.url ?? input);
      if (url.endsWith("/ipc/get_thumbnail")) window.__reads.push(JSON.parse(init.body).filepath);
      if (url.endsWith("/ipc/read_file_bytes")) window.__fileReads.push(JSON.parse(init.body).filepath);
      return fetchBefore.call(this, input, init);
    };
    const create = URL.createObjectURL;
    const revoke = URL.revokeObjectURL;
    URL.createObjectURL = (blob) => { window.__urls.created++; return create(blob); };
    URL.revokeObjectURL = (url) => { window.__urls.revoked++; return revoke(url); };
  }
  return true;`;

export function installProbes(app) {
  return app.driver.execute(PAGE_PROBES);
}

export const toasts = (app) => app.driver.execute("return window.__toasts");
export const reads = (app) => app.driver.execute("return window.__reads");
export const fileReads = (app) => app.driver.execute("return window.__fileReads");
export const objectUrls = (app) => app.driver.execute("return window.__urls");
export const progressTexts = (app) => app.driver.execute("return window.__progress");
