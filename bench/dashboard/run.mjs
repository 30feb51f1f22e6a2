// Dashboard benchmark in the real program, with 500 captures of 1440 × 900 (files of 3 MiB) in the
// history. The program runs twice on one desktop: with the thumbnail cache, and with
// QUORVIX_THUMBNAILS=off, the way the cards were shown before it and the baseline of every figure
// (each card reads the whole capture file, which the page decodes and scales). Their runs alternate,
// so both see the same load. Medians of RUNS runs:
//   1. the toolbar's Dashboard clicked → the dashboard window's first card painted, and the pictures
//      of its first screen shown, with the steps the first frame waits for
//      (also once with an empty cache, as after importing the 500);
//   2. Media Library clicked → the first card painted, and the pictures of the first screen shown;
//   3. scrolling the media library through all 500 cards at a steady speed: the longest time a card
//      in view stays without its picture;
//   4. one thumbnail from the cache beside decoding and scaling the whole capture in the page;
//   5. a new 2880 × 1800 capture's road (handed to the toolbar's capture controller → the editor
//      showing it), with its thumbnails made and without.
// Usage: node bench/dashboard/run.mjs [BUILD_DIR]   (default: build; RUNS=5)
import { mkdirSync, writeFileSync } from "node:fs";
import { join, resolve } from "node:path";

if (process.argv[2]) process.env.QV_BUILD_DIR = resolve(process.argv[2]);
const { Desktop } = await import("../../tests/e2e/harness/desktop.mjs");
const { App, makeHome } = await import("../../tests/e2e/harness/app.mjs");
const { captureRecord, shell } = await import("../../tests/e2e/dashboard_support.mjs");
const { PAINT_CAPTURE } = await import("../../tests/e2e/editor_support.mjs");
const { png } = await import("../../tests/e2e/harness/png.mjs");

const CAPTURES = 500;
// The files share 25 contents (decoding costs the same), so writing them takes seconds, not minutes.
const CONTENTS = 25;
const FILE_BYTES = 3 * 1024 * 1024;
const RUNS = Number(process.env.RUNS ?? 5);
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
    await app.driver.execute(`${IPC}
      for (const record of arguments[0]) await ipc("add_capture_record", { record });
      return true;`, [records.slice(i, i + 50)]);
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

/** Toolbar's Dashboard clicked → the window's first cards painted and the first screen's pictures. */
async function openDashboard(app) {
  await toToolbar(app);
  const clicked = await app.driver.execute(`const t = performance.timeOrigin + performance.now();
    document.getElementById("tb-dashboard").click();
    return t;`);
  await app.switchToPage("dashboard.html", 30_000);
  const at = await waitForPage(app, DASHBOARD_SETTLED, "the dashboard's first screen");
  await closeDashboard(app);
  const from = (t) => t - clicked;
  return {
    cards: from(at.painted),
    // A picture that loaded before the cards' frame shows with it.
    pictures: from(Math.max(at.pictures, at.painted)),
    inView: at.inView,
    steps: {
      "window and view": from(at.origin),
      "page load": at.script - at.origin,
      listing: at.listed - at.script,
      "cards built": at.rendered - at.listed,
      paint: at.painted - at.rendered,
    },
  };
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

// One thumbnail from the cache against the whole capture decoded and scaled in the page, in turns,
// each until its pixels are on a canvas of the card's size.
const CACHE_AGAINST_FILE = `${IPC}
  const [files] = arguments;
  async function draw(response, width, height) {
    const picture = await createImageBitmap(new Blob([await response.arrayBuffer()], { type: "image/png" }));
    const canvas = document.createElement("canvas");
    canvas.width = width; canvas.height = height;
    const ctx = canvas.getContext("2d");
    ctx.drawImage(picture, 0, 0, width, height);
    ctx.getImageData(0, 0, 1, 1);
    picture.close();
  }
  // In the background: the pairs may take longer than the driver waits for one script.
  window.__pairs = null;
  (async () => {
    const cached = [], whole = [];
    for (const filepath of files) {
      let t = performance.now();
      await draw(await ipc("get_thumbnail", { filepath, size: "large" }), 256, 160);
      cached.push(performance.now() - t);
      t = performance.now();
      await draw(await ipc("read_file_bytes", { filepath }), 256, 160);
      whole.push(performance.now() - t);
    }
    window.__pairs = { cached, whole };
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
  for (const [name, env] of [["cache", {}], ["files", { QUORVIX_THUMBNAILS: "off" }]]) {
    const app = await App.launch(desktop, { home: makeHome(desktop), env });
    apps[name] = app;
    await toToolbar(app);
    await seedHistory(app, files);
  }
  const paths = Object.keys(apps);
  const each = async (measure) => {
    const out = Object.fromEntries(paths.map((p) => [p, []]));
    for (let i = 0; i < RUNS; i++) for (const p of paths) out[p].push(await measure(apps[p], p));
    return out;
  };

  // Imported captures have no thumbnails yet: the first view makes those it needs, the visible first.
  const cold = await openDashboard(apps.cache);
  // The rest of the cache, as captures have it from the moment they are taken.
  await openDashboardWindow(apps.cache);
  await apps.cache.driver.execute(`${IPC}
    window.__warm = null;
    (async () => { for (const filepath of arguments[0]) await ipc("get_thumbnail", { filepath, size: "large" }); window.__warm = true; })();
    return true;`, [files]);
  await waitForPage(apps.cache, "return window.__warm", "the thumbnails of all captures");
  await closeDashboard(apps.cache);

  const line = (label, figures, pick) =>
    `${label}: ${ms(median(figures.cache.map(pick)))}  (before the cache: ${ms(median(figures.files.map(pick)))}; ${(median(figures.files.map(pick)) / median(figures.cache.map(pick))).toFixed(1)} x faster)`;
  console.log(
    `Dashboard, ${CAPTURES} captures of 1440 x 900 (${FILE_BYTES / 1048576} MiB files), medians of ${RUNS} runs; baseline: the same program with QUORVIX_THUMBNAILS=off (every card reads and decodes its whole file)`,
  );

  if (SECTIONS.includes("window")) {
    const windows = await each((app) => openDashboard(app));
    const stepNames = Object.keys(windows.cache[0].steps);
    console.log(
      [
        line("toolbar Dashboard click -> first card painted", windows, (r) => r.cards),
        line("toolbar Dashboard click -> first screen's pictures", windows, (r) => r.pictures) + `  [${windows.cache[0].inView} cards in view]`,
        `  with an empty cache (imported captures, thumbnails made on the way): first card ${ms(cold.cards)}, pictures ${ms(cold.pictures)}`,
        `  what the first frame waits for (with the cache): ${stepNames.map((s) => `${s} ${ms(median(windows.cache.map((r) => r.steps[s])))}`).join(", ")}`,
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
      `one card's picture: thumbnail from the cache ${median(pairs.cached).toFixed(1)} ms, whole capture decoded and scaled in the page ${median(pairs.whole).toFixed(1)} ms -> ${(median(pairs.whole) / median(pairs.cached)).toFixed(1)} x (medians of ${CACHE_PAIRS})`,
    ].join("\n"),
  );

  }

  if (SECTIONS.includes("road")) {
    const roads = await each((app) => captureRoad(app));
    // The work the thumbnail is: one made from a new 2880 × 1800 file, beside the same answered from the cache.
    await toToolbar(apps.cache);
    await apps.cache.driver.execute(`${IPC}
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
      return true;`, [join(desktop.root, "fresh"), RUNS]);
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
