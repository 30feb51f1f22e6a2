// Dashboard benchmark in the real program: the media library with 500 captures of about 3 MB each in
// the history. Measured in the dashboard page, from the click on "Media Library":
//   - until the first screen of cards is painted;
//   - until every card of that screen shows its thumbnail;
// beside baselines from the same run and page: the bare get_captures_with_sync call for 500 records,
// and one read_file_bytes of a capture file, also multiplied by 500 for what reading every thumbnail
// up front would cost.
// Usage: node bench/dashboard/run.mjs [BUILD_DIR]   (default: build)
import { mkdirSync, writeFileSync } from "node:fs";
import { join, resolve } from "node:path";

if (process.argv[2]) process.env.QV_BUILD_DIR = resolve(process.argv[2]);
const { Desktop } = await import("../../tests/e2e/harness/desktop.mjs");
const { App } = await import("../../tests/e2e/harness/app.mjs");
const { command } = await import("../../tests/e2e/harness/cloud_app.mjs");
const { DASHBOARD_WINDOW, captureRecord, shell } = await import("../../tests/e2e/dashboard_support.mjs");
const { png } = await import("../../tests/e2e/harness/png.mjs");

const CAPTURES = 500;
// The records share a smaller set of distinct files, so that the benchmark does not need 1.5 GB of disk.
const DISTINCT_FILES = 25;
const FILE_BYTES = 3 * 1024 * 1024;
const RUNS = 5;

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const mid = sorted.length >> 1;
  return sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
};

async function seed(app, home) {
  const folder = join(home.home, "bench-captures");
  mkdirSync(folder, { recursive: true });
  const files = [];
  for (let i = 0; i < DISTINCT_FILES; i++) {
    const filepath = join(folder, `capture-${i}.png`);
    writeFileSync(filepath, png(1440, 900, i + 1, FILE_BYTES - 8_000));
    files.push(filepath);
  }
  const now = Date.now();
  for (let i = 0; i < CAPTURES; i++) {
    const record = captureRecord(`bench-${i}`, files[i % DISTINCT_FILES], now - i * 1000, 1440, 900);
    await command(app, "add_capture_record", { record });
  }
  return files[0];
}

// Runs in the dashboard page: opens the media library (arguments[0] says whether to leave for the
// overview just before, so that one of its thumbnail reads is still in flight) and times the first
// painted screen of cards; the thumbnails of that screen are timed in the background and read by
// waitForPage, since the driver's scripts time out after 30 s.
const MEASURE = `
  const [fromOverview] = arguments;
  const frame = () => new Promise((resolve) => requestAnimationFrame(() => resolve()));
  const total = () => document.querySelectorAll("#media-grid .card").length;
  const content = document.getElementById("content");
  if (fromOverview) {
    document.querySelector('.nav-item[data-page="overview"]').click();
    await new Promise((resolve) => setTimeout(resolve, 300));
  }
  performance.clearMarks();
  const t0 = performance.now();
  document.querySelector('.nav-item[data-page="media"]').click();
  // The frame that finds the cards is the one that paints them; a task queued from it runs after.
  while (document.querySelectorAll("#media-grid .card").length === 0) await frame();
  await new Promise((resolve) => setTimeout(resolve, 0));
  const cards = performance.now() - t0;
  const box = content.getBoundingClientRect();
  const inView = [...document.querySelectorAll("#media-grid .card")].filter((card) => {
    const r = card.getBoundingClientRect();
    return r.bottom > box.top && r.top < box.bottom;
  });
  window.__thumbnails = null;
  (async () => {
    while (inView.some((card) => !card.querySelector("img.shown"))) await frame();
    window.__thumbnails = performance.now() - t0;
  })();
  const at = (name) => performance.getEntriesByName(name)[0].startTime - t0;
  const steps = { signedIn: at("media-signed-in-known"), listed: at("media-listed"), rendered: at("media-rendered") };
  const firstBatch = total();
  while (total() < ${CAPTURES}) await frame();
  return { cards, steps, inView: inView.length, firstBatch, total: total() };`;

/** Polls `script` in the page until it answers non-null. */
async function waitForPage(app, script, what) {
  const deadline = Date.now() + 180_000;
  for (;;) {
    const answer = await app.driver.execute(script);
    if (answer !== null && answer !== false) return answer;
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
}

const THUMBNAILS_SHOWN = "return window.__thumbnails";
// Every card read ahead of the view has its picture too: no read is left in flight.
const GRID_SETTLED = `
  const grid = document.querySelector(".page:not([hidden]) .card-grid");
  const cards = [...grid.querySelectorAll(".card")];
  return cards.length > 0 && cards.filter((c) => c.getBoundingClientRect().top < innerHeight + 200).every((c) => c.querySelector("img.shown"));`;

/** Opens the overview and waits until its thumbnails are all read, so that nothing is in flight. */
async function settleOnOverview(app) {
  await app.driver.execute(`document.querySelector('.nav-item[data-page="overview"]').click(); return true`);
  await waitForPage(app, GRID_SETTLED, "the overview's thumbnails");
  await new Promise((resolve) => setTimeout(resolve, 200));
}

const BASELINES = `
  const [filepath] = arguments;
  const call = async (name, args) => {
    const t0 = performance.now();
    const response = await fetch(location.origin + "/ipc/" + name, { method: "POST", headers: { "Content-Type": "application/json" }, body: JSON.stringify(args) });
    const body = await response.arrayBuffer();
    if (response.status !== 200) throw new Error(name + " failed");
    return { ms: performance.now() - t0, bytes: body.byteLength };
  };
  const list = await call("get_captures_with_sync", { limit: ${CAPTURES} });
  const read = await call("read_file_bytes", { filepath });
  return { list: list.ms, read: read.ms, readJsonBytes: read.bytes };`;

const desktop = await new Desktop().start();
let app;
try {
  app = await App.launch(desktop);
  await app.switchToPage("toolbar.html");
  await app.waitForPageReady();
  const sample = await seed(app, app.home);
  await shell(app, "window_create", DASHBOARD_WINDOW);
  await app.switchToPage("dashboard.html");
  await app.waitForPageReady();

  await waitForPage(app, GRID_SETTLED, "the overview's thumbnails");
  const baselines = [];
  for (let i = 0; i < RUNS; i++) baselines.push(await app.driver.execute(BASELINES, [sample]));

  const measure = async (fromOverview) => {
    const run = await app.driver.execute(MEASURE, [fromOverview]);
    run.thumbnails = await waitForPage(app, THUMBNAILS_SHOWN, "the first screen's thumbnails");
    await waitForPage(app, GRID_SETTLED, "the media library's thumbnails");
    return run;
  };
  const runs = [];
  const busy = [];
  for (let i = 0; i < RUNS; i++) {
    await settleOnOverview(app);
    runs.push(await measure(false));
    busy.push(await measure(true));
  }
  const ms = (v) => `${v.toFixed(1)} ms`;
  const cards = median(runs.map((r) => r.cards));
  const list = median(baselines.map((b) => b.list));
  const read = median(baselines.map((b) => b.read));
  console.log(
    [
      `Dashboard media library, ${runs[0].total} captures of ${(FILE_BYTES / 1048576).toFixed(0)} MiB each, medians of ${RUNS} runs`,
      `first screen of cards painted: ${ms(cards)}  (${runs[0].inView} cards in view, ${runs[0].firstBatch} built at first; runs ${runs.map((r) => r.cards.toFixed(0)).join(", ")} ms)`,
      `  baseline, get_captures_with_sync for ${CAPTURES}: ${ms(list)}  -> ${(cards / list).toFixed(2)} x baseline`,
      `  of which: sign-in check ${ms(median(runs.map((r) => r.steps.signedIn)))}, lists ${ms(median(runs.map((r) => r.steps.listed - r.steps.signedIn)))}, cards built ${ms(median(runs.map((r) => r.steps.rendered - r.steps.listed)))}, layout and paint ${ms(median(runs.map((r) => r.cards - r.steps.rendered)))}`,
      `  right after leaving the overview, one of its thumbnail reads still in flight: ${ms(median(busy.map((r) => r.cards)))}`,
      `thumbnails of the first screen shown: ${ms(median(runs.map((r) => r.thumbnails)))}`,
      `  baseline, one read_file_bytes (${(baselines[0].readJsonBytes / 1048576).toFixed(1)} MiB of JSON): ${ms(read)}; all ${CAPTURES} read up front would take about ${(read * CAPTURES / 1000).toFixed(1)} s`,
    ].join("\n"),
  );
} finally {
  await app?.stop();
  await desktop.stop();
}
