// The whole road of a capture as a user drives it, on a 2880 × 1800 Xvfb screen with openbox and a
// compositor (xcompmgr -n): Ctrl+Shift+S pressed → the overlay painted (its label shows at a point of
// the backdrop), and the mouse released over a dragged region → the editor showing the
// capture (the capture's colour at the screen's centre, where the editor draws it), and Ctrl+Shift+F →
// the editor showing the full screen (a square of the backdrop come into view beside the centre). Beside it, on the
// same key press, a bare GTK window shown by an already running process: the floor of the first
// figure. The program runs four times: with its windows kept ready (the overlay's window mapped
// unseen with its page's first look, the default), with the overlay's view drawn ahead too, with them
// all kept hidden (the way it was before), and without them, each with the idle process
// tree's PSS and written memory before and after the runs, and what the X server writes (a window kept
// mapped keeps its picture there, where a compositor reads it).
import { execFileSync, spawn } from "node:child_process";
import { join } from "node:path";
import { Desktop, sleep } from "../../tests/e2e/harness/desktop.mjs";
import { App, buildDir } from "../../tests/e2e/harness/app.mjs";
import { atToolbar, call, openBackdrop } from "../../tests/e2e/capture_support.mjs";
import { spread, treeDirtyMiB, treePssMiB } from "../support/process_tree.mjs";

const runs = Number(process.env.RUNS ?? 15);
const here = import.meta.dirname;
const probe = join(buildDir, "bench-capture-probe");
const bare = join(buildDir, "bench-capture-bare-window");
execFileSync("sh", ["-c", `gcc -O2 -o ${probe} ${join(here, "probe.c")} $(pkg-config --cflags --libs x11 xtst)`]);
execFileSync("sh", ["-c", `gcc -O2 -o ${bare} ${join(here, "bare_window.c")} $(pkg-config --cflags --libs gtk+-3.0 xi x11)`]);

const BACKDROP = [40, 120, 200];
const REGION = { x: 100, y: 1250, width: 600, height: 450, colour: [0, 200, 80] };
// The overlay first paints its label, centred at the top (#mode-label of ui/overlay/overlay.css): the
// point lies in the label's top padding, where no text is drawn, and its black at 70 % darkens the
// backdrop to 30 %. Only the overlay paints there in that colour.
const OVERLAY_PROBE = { x: 1440, y: 24 };
const UNDER_LABEL = BACKDROP.map((c) => Math.round(c * 0.3));
// Ctrl+Shift+F → the editor showing the full screen: the editor draws the capture fitted into its
// window at the screen's centre, about a third of its size, so a point a little right of the centre
// shows the capture's pixels from further right. A square on the backdrop there (and not under the
// point itself) comes into view at the point only once the editor shows the capture.
const FULL_PROBE = { x: 1500, y: 900 };
const FULL_SQUARE = { x: 1560, y: 800, width: 280, height: 200, colour: [220, 40, 160] };
const BARE_AT = { x: 2680, y: 1650 };
const BARE_COLOUR = [255, 0, 255];
const TOOLBAR_AT = { x: 40, y: 100 };
const probePoint = (point, colour) => [point.x, point.y, ...colour].map(String);

const desktop = await new Desktop({ width: 2880, height: 1800, compositor: true, keyring: false }).start();

async function editorLabels(app) {
  await atToolbar(app);
  return (await call(app, "/shell/window_list")).filter((label) => label.startsWith("editor-"));
}

/** The editor page's own times of its load: the hand-off over the bridge, the decode, the scene. */
async function editorPhases(app) {
  for (const handle of await app.driver.handles()) {
    await app.driver.switchTo(handle);
    if (!(await app.driver.currentUrl()).startsWith("quorvix-app://localhost/index.html")) continue;
    const marks = await app.driver.execute(`const at = {};
      for (const m of performance.getEntriesByType("mark")) at[m.name] = m.startTime;
      return at;`);
    const asked = marks["pending-capture-asked"];
    const received = marks["pending-capture-received"];
    const decoded = marks["capture-image-loaded"];
    const shown = marks["capture-shown"];
    if ([asked, received, decoded, shown].some((v) => v === undefined)) return null;
    return { bridge: received - asked, decode: decoded - received, scene: shown - decoded };
  }
  return null;
}

async function measure(app, bareProcess) {
  const figures = { overlay: [], bare: [], editor: [], fullscreen: [], bridge: [], decode: [], scene: [] };
  const centre = { x: desktop.width / 2, y: desktop.height / 2 };
  for (let i = 0; i < runs; i++) {
    const [overlay, floor] = desktop
      .run(probe, ["key", "ctrl+shift+s", "10000", ...probePoint(OVERLAY_PROBE, UNDER_LABEL), ...probePoint({ x: BARE_AT.x + 20, y: BARE_AT.y + 20 }, BARE_COLOUR)], {
        timeout: 15000,
      })
      .trim()
      .split(" ")
      .map(Number);
    figures.overlay.push(overlay);
    figures.bare.push(floor);
    if (overlay < 0) {
      // No overlay to drag over: the release would land on the backdrop.
      desktop.run("xdotool", ["key", "Escape"]);
      figures.editor.push(-1);
    } else {
      // The controller focuses the overlay once it is shown; the press must land on it.
      await sleep(400);
      desktop.run("xdotool", [
        "mousemove",
        `${REGION.x + 10}`,
        `${REGION.y + 10}`,
        "mousedown",
        "1",
        "mousemove",
        `${REGION.x + 300}`,
        `${REGION.y + 200}`,
        "mousemove",
        `${REGION.x + REGION.width - 10}`,
        `${REGION.y + REGION.height - 10}`,
      ]);
      await sleep(100);
      figures.editor.push(Number(desktop.run(probe, ["release", "8000", ...probePoint(centre, REGION.colour)], { timeout: 15000 }).trim()));
      await sleep(300);
      const phases = await editorPhases(app);
      if (phases) for (const [name, ms] of Object.entries(phases)) figures[name].push(ms);
    }
    for (const label of await editorLabels(app)) await call(app, "/shell/window_close", { label });
    await desktop.waitFor(() => desktop.visibleWindows("Quorvix").length === 1, "the toolbar back", 10000);
    // What a capture consumed is prepared again in the background.
    await sleep(2500);
    const [fullscreen] = desktop
      .run(probe, ["key", "ctrl+shift+f", "10000", ...probePoint(FULL_PROBE, FULL_SQUARE.colour)], { timeout: 15000 })
      .trim()
      .split(" ")
      .map(Number);
    figures.fullscreen.push(fullscreen);
    await sleep(300);
    console.error(`run ${i + 1}: overlay ${overlay} ms, bare window ${floor} ms, editor ${figures.editor.at(-1)} ms, full screen → editor ${fullscreen} ms`);
    for (const label of await editorLabels(app)) await call(app, "/shell/window_close", { label });
    await desktop.waitFor(() => desktop.visibleWindows("Quorvix").length === 1, "the toolbar back", 10000);
    await sleep(2500);
  }
  if (bareProcess.exitCode !== null) throw new Error("the bare window's process ended");
  return figures;
}

const xServer = desktop.processes.find((child) => child.spawnargs[0] === "Xvfb");
const idleMemory = (app) => ({ pss: treePssMiB(app.child.pid), written: treeDirtyMiB(app.child.pid), xServer: treeDirtyMiB(xServer.pid) });
const memoryText = ({ pss, written, xServer: server }) => `PSS ${pss.toFixed(0)} MiB, written ${written.toFixed(0)} MiB (X server written ${server.toFixed(0)} MiB)`;

const report = [];
const configurations = [
  ["the overlay's window kept mapped unseen, showing its first look at once (the default)", {}],
  ["the overlay's window and its view both drawn ahead, unseen", { QUORVIX_SPARE_WINDOWS: "drawn" }],
  ["windows kept ready, all hidden (as before)", { QUORVIX_SPARE_WINDOWS: "hidden" }],
  ["windows built on demand", { QUORVIX_SPARE_WINDOWS: "off" }],
];
for (const [name, env] of configurations) {
  const app = await App.launch(desktop, { env });
  const bareProcess = spawn(bare, ["s", `${BARE_AT.x}`, `${BARE_AT.y}`], { env: desktop.env, stdio: ["ignore", "pipe", "ignore"] });
  try {
    await atToolbar(app);
    await openBackdrop(app, desktop, `rgb(${BACKDROP.join(", ")})`);
    await app.driver.execute(
      `for (const r of arguments) {
         const square = document.createElement("div");
         square.style.cssText = "position:fixed;left:" + r.x + "px;top:" + r.y + "px;width:" + r.width + "px;height:" + r.height + "px;background:rgb(" + r.colour.join(",") + ")";
         document.body.append(square);
       }`,
      [REGION, FULL_SQUARE],
    );
    // An undecorated window as large as the screen counts as full screen for openbox, which stacks it
    // above every window kept on top while it has the focus (and it gets the focus back after each
    // capture): one row less and the bare window, kept on top, shows over it.
    await call(app, "/shell/window_set_size", { label: "backdrop", width: desktop.width, height: desktop.height - 1 });
    await desktop.waitFor(() => desktop.geometry(desktop.visibleWindows("Backdrop")[0]).height === desktop.height - 1, "the backdrop a row shorter");
    // The toolbar starts at the screen's centre and comes back there after each capture, over the
    // point where the editor's picture is looked for: it waits in the top left corner instead.
    await atToolbar(app);
    await call(app, "/shell/window_set_position", TOOLBAR_AT);
    await new Promise((resolve, reject) => {
      bareProcess.stdout.once("data", resolve);
      bareProcess.once("exit", (code) => reject(new Error(`the bare window's process ended with ${code}`)));
    });
    await sleep(4000);
    const idleBefore = idleMemory(app);
    const figures = await measure(app, bareProcess);
    await sleep(3000);
    const idleAfter = idleMemory(app);
    report.push({ name, figures, idleBefore, idleAfter });
  } finally {
    bareProcess.kill("SIGTERM");
    await app.stop();
  }
}
await desktop.stop();

const missed = (values) => values.filter((v) => v < 0).length;
const valid = (values) => values.filter((v) => v >= 0);
console.log(`capture road on a 2880 × 1800 screen, ${runs} runs each, median (min–max) in ms; a figure never seen within its time-out counts as missed`);
for (const { name, figures, idleBefore, idleAfter } of report) {
  const ratios = figures.overlay.map((v, i) => (v >= 0 && figures.bare[i] > 0 ? v / figures.bare[i] : -1)).filter((v) => v > 0);
  console.log(`${name}:`);
  console.log(
    `  Ctrl+Shift+S → overlay painted   ${spread(valid(figures.overlay))} (first capture ${figures.overlay[0]}, missed ${missed(figures.overlay)})` +
      `   bare GTK window on the same press ${spread(valid(figures.bare))} (missed ${missed(figures.bare)})   ratio ${spread(ratios, 2)}`,
  );
  console.log(`  release → editor shows capture  ${spread(valid(figures.editor))} (first capture ${figures.editor[0]}, missed ${missed(figures.editor)})`);
  console.log(`  Ctrl+Shift+F → editor shows the full screen  ${spread(valid(figures.fullscreen))} (first capture ${figures.fullscreen[0]}, missed ${missed(figures.fullscreen)})`);
  console.log(`    in the editor page: bridge ${spread(figures.bridge)}, PNG decode ${spread(figures.decode)}, scene ${spread(figures.scene)}`);
  console.log(`  idle tree before: ${memoryText(idleBefore)}; after: ${memoryText(idleAfter)}`);
}
