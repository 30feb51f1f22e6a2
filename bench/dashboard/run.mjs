// Dashboard benchmark in the real program, with 500 captures of 1440 × 900 (files of 3 MiB) in the
// history. The program runs twice on one desktop: with the thumbnail cache, and with
// QUORVIX_THUMBNAILS=off, the way the cards were shown before it and the baseline of every figure
// (each card reads the whole capture file, which the page decodes and scales). Their runs alternate,
// so both see the same load. Medians of RUNS runs:
//   1. the toolbar's Dashboard clicked with the mouse → the dashboard window's first card painted,
//      and the pictures of its first screen, both as seen on the screen by a probe of its pixels;
//      what the screen shows on the way (the window's frame, the page's background) and the steps
//      the page marks (also once with an empty cache, as after importing the 500);
//   2. Media Library clicked → the first card painted, and the pictures of the first screen shown;
//   3. scrolling the media library through all 500 cards at a steady speed: the longest time a card
//      in view stays without its picture;
//   4. one thumbnail from the cache beside decoding and scaling the whole capture in the page;
//   5. a new 2880 × 1800 capture's road (handed to the toolbar's capture controller → the editor
//      showing it), with its thumbnails made and without.
// Usage: node bench/dashboard/run.mjs [BUILD_DIR]   (default: build; RUNS=5, ROAD_RUNS=15)
import { execFileSync } from "node:child_process";
import { mkdirSync, rmSync, writeFileSync } from "node:fs";
import { join, resolve } from "node:path";

if (process.argv[2]) process.env.QV_BUILD_DIR = resolve(process.argv[2]);
const { Desktop, waitFor } = await import("../../tests/e2e/harness/desktop.mjs");
const { App, buildDir, makeHome } = await import("../../tests/e2e/harness/app.mjs");
const { captureRecord, shell } = await import("../../tests/e2e/dashboard_support.mjs");
const { PAINT_CAPTURE } = await import("../../tests/e2e/editor_support.mjs");
const { png } = await import("../../tests/e2e/harness/png.mjs");

const CAPTURES = 500;
// The files share 25 contents (decoding costs the same), so writing them takes seconds, not minutes.
const CONTENTS = 25;
const FILE_BYTES = 3 * 1024 * 1024;
const RUNS = Number(process.env.RUNS ?? 5);
// The road's single runs spread by more than what the thumbnails may add: it takes more of them.
const ROAD_RUNS = Number(process.env.ROAD_RUNS ?? 15);
const SCROLL_SPEED = 2000; // points per second, a steady turn of the wheel
const CACHE_PAIRS = 20;
// SECTIONS=window,media,road runs only some of the figures.
const SECTIONS = (process.env.SECTIONS ?? "window,media,road").split(",");

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const mid = sorted.length >> 1;
  return sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
};
const sleep = (ms) => new Promise((resolveSleep) => setTimeout(resolveSleep, ms));
const ms = (v) => `${v.toFixed(0)} ms`;

function writeCaptureFiles(folder) {
  mkdirSync(folder, { recursive: true });
  const contents = Array.from({ length: CONTENTS }, (_, i) => png(1440, 900, i + 1, FILE_BYTES - 8_000));
  return Array.from({ length: CAPTURES }, (_, i) => {
    const filepath = join(folder, `capture-${i}.png`);
    writeFileSync(filepath, contents[i % CONTENTS]);
    return filepath;
  });
}

/** Polls `script` in the current page until it answers something other than null or false. */
async function waitForPage(app, script, what, args = [], timeoutMs = 300_000) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const answer = await app.driver.execute(script, args);
    if (answer !== null && answer !== false) return answer;
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await sleep(50);
  }
}

// Byte results come raw, as the pages ask for them.
const IPC = `
  async function ipc(name, args) {
    const headers = { "Content-Type": "application/json", Accept: "application/octet-stream" };
    const response = await fetch(location.origin + "/ipc/" + name, { method: "POST", headers, body: JSON.stringify(args) });
    if (response.status !== 200) throw new Error(name + " failed: " + await response.text());
    return response;
  }`;

async function seedHistory(app, files) {
  const now = Date.now();
  const records = files.map((filepath, i) => captureRecord(`bench-${i}`, filepath, now - i * 1000, 1440, 900));
  // In batches, each well within the driver's time for one script.
  for (let i = 0; i < records.length; i += 50) {
    await app.driver.execute(
      `${IPC}
      for (const record of arguments[0]) await ipc("add_capture_record", { record });
      return true;`,
      [records.slice(i, i + 50)],
    );
  }
}

async function toToolbar(app) {
  await app.switchToPage("toolbar.html");
  await app.waitForPageReady();
}

// The cards of the current page of the dashboard that lie in its scrolling area, and whether each
// shows its picture (by the time it did, in ms since 1970).
const FIRST_SCREEN = `
  const content = document.getElementById("content");
  const box = content.getBoundingClientRect();
  const grid = document.querySelector(".page:not([hidden]) .card-grid");
  const cards = [...grid.querySelectorAll(".card")].filter((card) => {
    const r = card.getBoundingClientRect();
    return r.bottom > box.top && r.top < box.bottom;
  });
  const shown = cards.map((card) => Number(card.querySelector("img").dataset.shownAt ?? NaN));
  const mark = (name) => { const m = performance.getEntriesByName(name).at(-1); return m ? performance.timeOrigin + m.startTime : null; };`;

const DASHBOARD_SETTLED = `${FIRST_SCREEN}
  if (mark("overview-painted") === null || cards.length === 0 || shown.some(Number.isNaN)) return null;
  const nav = performance.getEntriesByType("navigation")[0];
  const origin = performance.timeOrigin;
  return {
    origin, html: origin + nav.responseEnd, script: mark("dashboard-script"), listed: mark("overview-listed"),
    rendered: mark("overview-rendered"), painted: mark("overview-painted"),
    pictures: Math.max(...shown), inView: cards.length,
  };`;

// What the screen shows is read by the capture benchmark's probe (built from its source here): a
// mouse button pressed over the toolbar's Dashboard button is released through XTest, and each probe
// point counts from the release until the root window shows its colour there. "Painted" means seen on
// the screen; the page's own marks split the time into the steps the first frame waits for.
const probe = join(buildDir, "bench-dashboard-probe");
execFileSync("sh", ["-c", `gcc -O2 -o ${probe} ${join(import.meta.dirname, "../capture_loop/probe.c")} $(pkg-config --cflags --libs x11 xtst)`]);
// The probe watches at most eight points: a card and the pictures of up to seven cards in view.
const PROBE_PICTURES = 7;

/** The id of the program's visible window titled `title`. */
function windowOf(desktop, app, title) {
  const ids = desktop
    .run("xdotool", ["search", "--all", "--onlyvisible", "--pid", String(app.child.pid), "--name", `^${title}$`])
    .trim()
    .split("\n");
  return ids[0];
}

/** The colour the screen shows at a point. */
function screenColour(desktop, { x, y }) {
  const text = desktop.run("import", ["-window", "root", "-crop", `1x1+${x}+${y}`, "-depth", "8", "txt:-"]);
  return /\((\d+),(\d+),(\d+)/.exec(text).slice(1, 4).map(Number);
}

// Where, in the page, the first card's body shows (the top right of its padding, where no text is
// drawn), the page's background (the content's top left padding) and the centres of the visible
// parts of the pictures in view.
const PROBE_PLACES = `${FIRST_SCREEN}
  const body = cards[0].querySelector(".card-body").getBoundingClientRect();
  return {
    page: { x: Math.round(box.left + 6), y: Math.round(box.top + 6) },
    card: { x: Math.round(body.right - 5), y: Math.round(body.top + 3) },
    // A picture counts when at least 10 points of it show.
    pictures: cards.map((card) => {
      const r = card.querySelector(".thumb").getBoundingClientRect();
      const top = Math.max(r.top, box.top), bottom = Math.min(r.bottom, box.bottom);
      return bottom - top < 10 ? null : { x: Math.round(r.left + r.width / 2), y: Math.round((top + bottom) / 2) };
    }).filter((p) => p !== null),
  };`;

// The thumbnail's own background (#222226 in dashboard.css): a picture point showing it has no picture yet.
const NO_PICTURE = [34, 34, 38];
const WHITE = [255, 255, 255];
const near = (a, b) => a.every((c, i) => Math.abs(c - b[i]) <= 8);

/**
 * The probe points of a program's dashboard, opened once and read off the screen in the colours they
 * show when painted: the window manager's frame (its title bar), the page's background, the first
 * card's body and the pictures in view.
 */
async function probePoints(desktop, app) {
  await openDashboardWindow(app);
  const places = await app.driver.execute(PROBE_PLACES);
  const at = desktop.geometry(windowOf(desktop, app, DASHBOARD_TITLE));
  const read = (p) => ({ ...p, colour: screenColour(desktop, p) });
  const onScreen = (p) => read({ x: at.x + p.x, y: at.y + p.y });
  // A new window shows white until its first frame; a picture point is read once it shows neither
  // that nor the empty thumbnail, the same colour twice.
  let pictures = [];
  let before = null;
  await waitFor(
    () => {
      pictures = places.pictures.slice(0, PROBE_PICTURES).map(onScreen);
      const settled = pictures.every((p, i) => !near(p.colour, NO_PICTURE) && !near(p.colour, WHITE) && before !== null && near(p.colour, before[i].colour));
      before = pictures;
      return settled;
    },
    "the pictures on the screen",
    20_000,
  );
  const points = { frame: read({ x: at.x + 12, y: at.y - 6 }), page: onScreen(places.page), card: onScreen(places.card), pictures };
  await closeDashboard(app);
  return points;
}

const DASHBOARD_TITLE = "Quorvix — Dashboard";
const probeArgs = ({ x, y, colour }) => [x, y, ...colour].map(String);

/**
 * Toolbar's Dashboard clicked with the mouse → the time each of `watched` (probe points) showed its
 * colour on the screen, with the page's own marks from the click it heard.
 */
async function openDashboard(desktop, app, watched) {
  await toToolbar(app);
  const button = await app.driver.execute(`const b = document.getElementById("tb-dashboard");
    b.addEventListener("click", () => { window.__clickedAt = performance.timeOrigin + performance.now(); }, { once: true });
    const r = b.getBoundingClientRect();
    return { x: Math.round(r.left + r.width / 2), y: Math.round(r.top + r.height / 2) };`);
  const toolbar = windowOf(desktop, app, "Quorvix");
  desktop.run("xdotool", ["windowraise", toolbar]);
  const at = desktop.geometry(toolbar);
  desktop.run("xdotool", ["mousemove", String(at.x + button.x), String(at.y + button.y), "mousedown", "1"]);
  const seen = desktop
    .run(probe, ["release", "20000", ...watched.flatMap(probeArgs)], { timeout: 30000 })
    .trim()
    .split(" ")
    .map(Number);
  desktop.run("xdotool", ["mousemove", "5", "5"]);
  if (seen.some((t) => t < 0)) throw new Error(`the probe did not see the dashboard's points: ${seen.join(" ")}`);
  const clicked = await app.driver.execute("return window.__clickedAt ?? null");
  await app.switchToPage("dashboard.html", 30_000);
  const marks = await waitForPage(app, DASHBOARD_SETTLED, "the dashboard's first screen");
  await closeDashboard(app);
  const from = (t) => t - clicked;
  return {
    seen,
    inView: marks.inView,
    marks: {
      cards: from(marks.painted),
      pictures: from(Math.max(marks.pictures, marks.painted)),
      "window and view": from(marks.origin),
      "page load": marks.script - marks.origin,
      listing: marks.listed - marks.script,
      "cards built": marks.rendered - marks.listed,
      "cards' frame": marks.painted - marks.rendered,
    },
  };
}

/** The first card and the pictures of the first screen, painted on the screen. */
async function dashboardPictures(desktop, app, points) {
  const run = await openDashboard(desktop, app, [points.card, ...points.pictures]);
  return { ...run, cards: run.seen[0], pictures: Math.max(...run.seen.slice(1)) };
}

/** What the screen shows on the way to the first card: the window's frame, the page's background, the card. */
async function dashboardStages(desktop, app, points) {
  const run = await openDashboard(desktop, app, [points.frame, points.page, points.card]);
  const [frame, page, card] = run.seen;
  return { ...run, screen: { "window frame": frame, "page background": page, "first card": card } };
}

async function openDashboardWindow(app) {
  await toToolbar(app);
  await app.driver.execute(`document.getElementById("tb-dashboard").click(); return true`);
  await app.switchToPage("dashboard.html", 30_000);
  await waitForPage(app, DASHBOARD_SETTLED, "the dashboard's first screen");
}

// From the toolbar's page: the dashboard's own would lose the answer with its window.
const closeDashboard = async (app) => {
  await toToolbar(app);
  await shell(app, "window_close", { label: "dashboard" });
};

// Every card near the view has its picture and no read is left in flight.
const GRID_SETTLED = `${FIRST_SCREEN}
  return cards.length > 0 && !shown.some(Number.isNaN);`;

/** Overview → Media Library clicked: the first cards painted, the pictures of the first screen. */
async function openMediaLibrary(app) {
  await app.driver.execute(`document.querySelector('.nav-item[data-page="overview"]').click(); return true`);
  await waitForPage(app, GRID_SETTLED, "the overview's pictures");
  await sleep(300);
  const clicked = await app.driver.execute(`performance.clearMarks("media-painted");
    const t = performance.timeOrigin + performance.now();
    document.querySelector('.nav-item[data-page="media"]').click();
    return t;`);
  const painted = await waitForPage(app, `${FIRST_SCREEN} return mark("media-painted");`, "the media library's cards");
  const pictures = await waitForPage(app, `${FIRST_SCREEN} return shown.some(Number.isNaN) ? null : Math.max(...shown);`, "the media library's pictures");
  return { cards: painted - clicked, pictures: Math.max(pictures, painted) - clicked };
}

// Scrolls the media library from the top to the end at `speed` points per second, and times every
// card from the frame it came into view to the one its picture showed (or it left the view).
const SCROLL = `
  const [speed] = arguments;
  const content = document.getElementById("content");
  const frame = () => new Promise((resolve) => requestAnimationFrame(resolve));
  content.scrollTop = 0;
  window.__scroll = null;
  (async () => {
    await frame();
    const entered = new Map();
    const blanks = [];
    const watch = new IntersectionObserver((entries) => {
      const now = performance.now();
      for (const entry of entries) {
        const img = entry.target.querySelector("img");
        if (entry.isIntersecting && !entered.has(entry.target)) entered.set(entry.target, now);
        if (!entry.isIntersecting && entered.has(entry.target)) {
          if (!img.classList.contains("shown")) blanks.push(now - entered.get(entry.target));
          entered.delete(entry.target);
        }
      }
    }, { root: content });
    const cards = [...document.querySelectorAll("#media-grid .card")];
    for (const card of cards) watch.observe(card);
    const settle = () => {
      const now = performance.now();
      for (const [card, since] of entered) {
        if (card.querySelector("img").classList.contains("shown")) {
          blanks.push(now - since);
          entered.set(card, Infinity);
        }
      }
    };
    const end = content.scrollHeight - content.clientHeight;
    const start = performance.now();
    let frames = 0, longestFrame = 0, last = start;
    for (;;) {
      const now = await frame();
      frames++;
      longestFrame = Math.max(longestFrame, now - last);
      last = now;
      settle();
      const top = Math.min(end, ((now - start) / 1000) * speed);
      content.scrollTop = top;
      if (top >= end) break;
    }
    const seconds = (performance.now() - start) / 1000;
    while ([...entered.values()].some((since) => since !== Infinity)) { await frame(); settle(); }
    watch.disconnect();
    const real = blanks.filter((b) => b >= 0 && Number.isFinite(b));
    window.__scroll = { cards: cards.length, height: end, seconds, frames, longestFrame, longest: Math.max(...real), over200: real.filter((b) => b > 200).length, p95: real.sort((a, b) => a - b)[Math.floor(real.length * 0.95)] };
  })();
  return true;`;

async function scrollThrough(app) {
  await app.driver.execute(SCROLL, [SCROLL_SPEED]);
  const result = await waitForPage(app, "return window.__scroll", "the scroll to the end");
  await app.driver.execute(`document.getElementById("content").scrollTop = 0; return true`);
  return result;
}

// One thumbnail from the cache against the whole capture, in turns, read and decoded as the cards do
// it (an image element on a data URL or, for the whole file, an object URL, until its decode() settles; the browser scales it as it
// paints), and as before in this benchmark, drawn on a canvas of the card's size and read back (which
// adds the canvas's own cost, the same for both). The page's clock counts in whole milliseconds, so
// the figures are the mean of the run of pairs beside each median.
const CACHE_AGAINST_FILE = `${IPC}
  const [files] = arguments;
  // As ui/dashboard/picture_urls.ts: a data URL up to 256 KiB, an object URL beyond.
  async function picture(response) {
    const bytes = new Uint8Array(await response.arrayBuffer());
    let url;
    if (bytes.length > 256 * 1024) {
      url = URL.createObjectURL(new Blob([bytes], { type: "image/png" }));
    } else {
      let text = "";
      for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
      url = "data:image/png;base64," + btoa(text);
    }
    const img = new Image();
    img.src = url;
    await img.decode();
    if (url.startsWith("blob:")) URL.revokeObjectURL(url);
  }
  async function draw(response) {
    const picture = await createImageBitmap(new Blob([await response.arrayBuffer()], { type: "image/png" }));
    const canvas = document.createElement("canvas");
    canvas.width = 256; canvas.height = 160;
    const ctx = canvas.getContext("2d");
    ctx.drawImage(picture, 0, 0, 256, 160);
    ctx.getImageData(0, 0, 1, 1);
    picture.close();
  }
  // In the background: the pairs may take longer than the driver waits for one script.
  window.__pairs = null;
  (async () => {
    const out = {};
    for (const [name, show] of [["card", picture], ["canvas", draw]]) {
      const cached = [], whole = [];
      for (const filepath of files) {
        let t = performance.now();
        await show(await ipc("get_thumbnail", { filepath, size: "large" }));
        cached.push(performance.now() - t);
        t = performance.now();
        await show(await ipc("read_file_bytes", { filepath }));
        whole.push(performance.now() - t);
      }
      out[name] = { cached, whole };
    }
    window.__pairs = out;
  })();
  return true;`;

// A new capture handed to the toolbar's capture controller, as a grab hands it: recorded, its
// thumbnails made (or not), an editor opened on it. Answers the time from the hand-over to the
// editor's "capture-shown" mark.
async function captureRoad(app) {
  await toToolbar(app);
  const handed = await app.driver.execute(`${PAINT_CAPTURE}
    window.__capture ??= await paintCapture(2880, 1800, 7);
    const t = performance.timeOrigin + performance.now();
    window.quorvixCapture.handleCapture(window.__capture);
    return t;`);
  let shown = null;
  const deadline = Date.now() + 60_000;
  while (shown === null && Date.now() < deadline) {
    for (const handle of await app.driver.handles()) {
      await app.driver.switchTo(handle);
      if (!(await app.driver.currentUrl()).startsWith("quorvix-app://localhost/index.html")) continue;
      shown = await app.driver.execute(`const m = performance.getEntriesByName("capture-shown")[0];
        return m ? performance.timeOrigin + m.startTime : null;`);
      if (shown !== null) {
        await app.driver.execute(`fetch(location.origin + "/shell/window_close", { method: "POST", body: "{}" }).catch(() => {}); return true`).catch(() => {});
        break;
      }
    }
    if (shown === null) await sleep(50);
  }
  if (shown === null) throw new Error("no editor showed the capture");
  // The next editor is kept ready 1.5 s after the last one was put to use.
  await sleep(3000);
  return shown - handed;
}

const desktop = await new Desktop().start();
const apps = {};
try {
  const files = writeCaptureFiles(join(desktop.root, "captures"));
  const homes = {};
  for (const [name, env] of [
    ["cache", {}],
    ["files", { QUORVIX_THUMBNAILS: "off" }],
  ]) {
    homes[name] = makeHome(desktop);
    // BENCH_APP_ENV (JSON) is handed to both programs, to compare ways of drawing their pages.
    const drawing = JSON.parse(process.env.BENCH_APP_ENV ?? "{}");
    const app = await App.launch(desktop, { home: homes[name], env: { ...drawing, ...env } });
    apps[name] = app;
    await toToolbar(app);
    await seedHistory(app, files);
  }
  const paths = Object.keys(apps);
  const each = async (measure, runs = RUNS) => {
    const out = Object.fromEntries(paths.map((p) => [p, []]));
    for (let i = 0; i < runs; i++) for (const p of paths) out[p].push(await measure(apps[p], p));
    return out;
  };

  // The toolbars (one a program, always on top) go below the place where the dashboard opens, and the
  // drivers' windows out of the way, so that nothing covers the probe points.
  for (const id of desktop.visibleWindows("WebDriver")) desktop.run("xdotool", ["windowminimize", "--sync", id]);
  for (const [i, p] of paths.entries()) desktop.run("xdotool", ["windowmove", "--sync", windowOf(desktop, apps[p], "Quorvix"), String(100 + i * 700), "980"]);
  const points = {};
  for (const p of paths) points[p] = await probePoints(desktop, apps[p]);
  // Imported captures have no thumbnails yet: the first view makes those it needs, the visible first.
  // (The probe points' open made the first screen's; they go.)
  rmSync(join(homes.cache.env.XDG_CACHE_HOME, "thumbnails"), { recursive: true, force: true });
  const cold = await dashboardPictures(desktop, apps.cache, points.cache);
  // The rest of the cache, as captures have it from the moment they are taken.
  await openDashboardWindow(apps.cache);
  await apps.cache.driver.execute(
    `${IPC}
    window.__warm = null;
    (async () => { for (const filepath of arguments[0]) await ipc("get_thumbnail", { filepath, size: "large" }); window.__warm = true; })();
    return true;`,
    [files],
  );
  await waitForPage(apps.cache, "return window.__warm", "the thumbnails of all captures");
  await closeDashboard(apps.cache);

  const line = (label, figures, pick) =>
    `${label}: ${ms(median(figures.cache.map(pick)))}  (before the cache: ${ms(median(figures.files.map(pick)))}; ${(median(figures.files.map(pick)) / median(figures.cache.map(pick))).toFixed(1)} x faster)`;
  console.log(
    `Dashboard, ${CAPTURES} captures of 1440 x 900 (${FILE_BYTES / 1048576} MiB files), medians of ${RUNS} runs; baseline: the same program with QUORVIX_THUMBNAILS=off (every card reads and decodes its whole file)`,
  );

  if (SECTIONS.includes("window")) {
    const windows = await each((app, p) => dashboardPictures(desktop, app, points[p]));
    const stages = await each((app, p) => dashboardStages(desktop, app, points[p]));
    const runsOf = (p, pick) => windows[p].map((r) => pick(r).toFixed(0)).join(", ");
    const marks = (p, name) => ms(median(windows[p].map((r) => r.marks[name])));
    const steps = (figures, group) =>
      Object.keys(figures[0][group])
        .map((s) => `${s} ${ms(median(figures.map((r) => r[group][s])))}`)
        .join(", ");
    console.log(
      [
        `(painted: seen on the screen by a probe of its pixels; the page's own marks in brackets)`,
        line("toolbar Dashboard click -> first card painted", windows, (r) => r.cards) + `  [page marks: ${marks("cache", "cards")}, before the cache ${marks("files", "cards")}]`,
        line("toolbar Dashboard click -> first screen's pictures", windows, (r) => r.pictures) +
          `  [${windows.cache[0].inView} cards in view, ${points.cache.pictures.length} probed; page marks: ${marks("cache", "pictures")}, before the cache ${marks("files", "pictures")}]`,
        `  runs with the cache: cards ${runsOf("cache", (r) => r.cards)}; pictures ${runsOf("cache", (r) => r.pictures)}`,
        `  runs before the cache: cards ${runsOf("files", (r) => r.cards)}; pictures ${runsOf("files", (r) => r.pictures)}`,
        `  with an empty cache (imported captures, thumbnails made on the way): first card ${ms(cold.cards)}, pictures ${ms(cold.pictures)}`,
        `  on the screen from the click (with the cache): ${steps(stages.cache, "screen")}; before the cache: ${steps(stages.files, "screen")}`,
        `  the page's marks (with the cache): ${steps(windows.cache, "marks")}`,
      ].join("\n"),
    );
  }

  if (SECTIONS.includes("media")) {
    const media = {};
    const scrolls = {};
    let pairs = null;
    for (const p of paths) {
      await openDashboardWindow(apps[p]);
      media[p] = [];
      for (let i = 0; i < RUNS; i++) media[p].push(await openMediaLibrary(apps[p]));
      await waitForPage(apps[p], `return document.querySelectorAll("#media-grid .card").length === ${CAPTURES}`, "all cards");
      await waitForPage(apps[p], GRID_SETTLED, "the first screen's pictures");
      scrolls[p] = await scrollThrough(apps[p]);
      if (p === "cache") {
        await apps[p].driver.execute(CACHE_AGAINST_FILE, [files.slice(0, CACHE_PAIRS)]);
        pairs = await waitForPage(apps[p], "return window.__pairs", "the thumbnails against the whole captures");
      }
      await closeDashboard(apps[p]);
    }
    console.log(
      [
        line("Media Library click -> first card painted", media, (r) => r.cards),
        line("Media Library click -> first screen's pictures", media, (r) => r.pictures),
        `scrolling all ${scrolls.cache.cards} cards at ${SCROLL_SPEED} pt/s (${scrolls.cache.seconds.toFixed(1)} s, ${(scrolls.cache.frames / scrolls.cache.seconds).toFixed(0)} frames/s, longest frame ${ms(scrolls.cache.longestFrame)}): longest blank card ${ms(scrolls.cache.longest)}, 95th percentile ${ms(scrolls.cache.p95)}, ${scrolls.cache.over200} cards blank over 200 ms` +
          `  (before the cache: longest ${ms(scrolls.files.longest)}, 95th percentile ${ms(scrolls.files.p95)}, ${scrolls.files.over200} over 200 ms)`,
        ...Object.entries({ card: "as the cards show it (image element, decode())", canvas: "drawn on a card-sized canvas and read back" }).map(([name, how]) => {
          const { cached, whole } = pairs[name];
          const mean = (values) => values.reduce((sum, v) => sum + v, 0) / values.length;
          return `one card's picture ${how}: thumbnail from the cache ${median(cached).toFixed(1)} ms (mean ${mean(cached).toFixed(2)}), whole capture ${median(whole).toFixed(1)} ms (mean ${mean(whole).toFixed(2)}) -> ${(mean(whole) / mean(cached)).toFixed(1)} x (${CACHE_PAIRS} pairs)`;
        }),
      ].join("\n"),
    );
  }

  if (SECTIONS.includes("road")) {
    const roads = await each((app) => captureRoad(app), ROAD_RUNS);
    // The work the thumbnail is: one made from a new 2880 × 1800 file, beside the same answered from the cache.
    await toToolbar(apps.cache);
    await apps.cache.driver.execute(
      `${IPC}
      const [folder, runs] = arguments;
      window.__making = null;
      (async () => {
        const made = [], cached = [];
        for (let i = 0; i < runs; i++) {
          const filepath = folder + "/fresh-" + i + ".png";
          await ipc("save_capture_to_file", { pngBytes: Array.from(window.__capture), path: filepath });
          let t = performance.now();
          await ipc("get_thumbnail", { filepath, size: "large" });
          made.push(performance.now() - t);
          t = performance.now();
          await ipc("get_thumbnail", { filepath, size: "large" });
          cached.push(performance.now() - t);
        }
        window.__making = { made, cached };
      })();
      return true;`,
      [join(desktop.root, "fresh"), RUNS],
    );
    const making = await waitForPage(apps.cache, "return window.__making", "the thumbnails of new captures");
    console.log(
      [
        `new 2880 x 1800 capture, handed over -> editor showing it: ${ms(median(roads.cache))} with its thumbnails made, ${ms(median(roads.files))} without -> the thumbnails add ${ms(median(roads.cache) - median(roads.files))}` +
          `  (runs with: ${roads.cache.map((v) => v.toFixed(0)).join(", ")}; without: ${roads.files.map((v) => v.toFixed(0)).join(", ")})`,
        `  the thumbnail's own work, off the road: a large one made from a new 2880 x 1800 file ${ms(median(making.made))}, the same from the cache ${median(making.cached).toFixed(1)} ms`,
      ].join("\n"),
    );
  }
} finally {
  for (const app of Object.values(apps)) await app.stop();
  await desktop.stop();
}
