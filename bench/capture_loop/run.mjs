// The whole road of a capture as a user drives it, on a 2880 × 1800 Xvfb screen with openbox and a
// compositor (xcompmgr -n): Ctrl+Shift+S pressed → the overlay painted (the first changed pixel of
// the root at the overlay's hint), and the mouse released over a dragged region → the editor showing
// the capture (the capture's colour at the screen's centre, where the editor draws it). Beside it,
// on the same key press, a bare GTK window shown by an already running process: the floor of the
// first figure. The program runs twice, with its windows kept ready and without (the way it was
// before), each with the idle process tree's PSS before and after the runs.
import { execFileSync, spawn } from "node:child_process";
import { join } from "node:path";
import { Desktop, sleep } from "../../tests/e2e/harness/desktop.mjs";
import { App, buildDir } from "../../tests/e2e/harness/app.mjs";
import { atToolbar, call, openBackdrop } from "../../tests/e2e/capture_support.mjs";
import { spread, treePssMiB } from "../support/process_tree.mjs";

const runs = Number(process.env.RUNS ?? 15);
const here = import.meta.dirname;
const probe = join(buildDir, "bench-capture-probe");
const bare = join(buildDir, "bench-capture-bare-window");
execFileSync("sh", ["-c", `gcc -O2 -o ${probe} ${join(here, "probe.c")} $(pkg-config --cflags --libs x11 xtst)`]);
execFileSync("sh", ["-c", `gcc -O2 -o ${bare} ${join(here, "bare_window.c")} $(pkg-config --cflags --libs gtk+-3.0 xi x11)`]);

const BACKDROP = "rgb(40, 120, 200)";
const REGION = { x: 100, y: 1250, width: 600, height: 450, colour: [0, 200, 80] };
const HINT_PROBE = { x: 1440, y: 36 };
const BARE_AT = { x: 2680, y: 1650 };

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
  const figures = { overlay: [], bare: [], editor: [], bridge: [], decode: [], scene: [] };
  const centre = { x: desktop.width / 2, y: desktop.height / 2 };
  for (let i = 0; i < runs; i++) {
    const [overlay, floor] = desktop
      .run(probe, ["key", "ctrl+shift+s", "3000", `${HINT_PROBE.x}`, `${HINT_PROBE.y}`, `${BARE_AT.x + 20}`, `${BARE_AT.y + 20}`])
      .trim()
      .split(" ")
      .map(Number);
    figures.overlay.push(overlay);
    figures.bare.push(floor);
    // The controller focuses the overlay once it is shown; the press must land on it.
    await sleep(400);
    desktop.run("xdotool", ["mousemove", `${REGION.x + 10}`, `${REGION.y + 10}`, "mousedown", "1", "mousemove", `${REGION.x + 300}`, `${REGION.y + 200}`,
      "mousemove", `${REGION.x + REGION.width - 10}`, `${REGION.y + REGION.height - 10}`]);
    await sleep(100);
    const shown = Number(desktop.run(probe, ["release", "8000", `${centre.x}`, `${centre.y}`, ...REGION.colour.map(String)]).trim());
    figures.editor.push(shown);
    await sleep(300);
    const phases = await editorPhases(app);
    if (phases) for (const [name, ms] of Object.entries(phases)) figures[name].push(ms);
    for (const label of await editorLabels(app)) await call(app, "/shell/window_close", { label });
    await desktop.waitFor(() => desktop.visibleWindows("Quorvix").length === 1, "the toolbar back", 10000);
    // What a capture consumed is prepared again in the background.
    await sleep(2500);
  }
  if (bareProcess.exitCode !== null) throw new Error("the bare window's process ended");
  return figures;
}

const report = [];
for (const [name, env] of [["windows kept ready", {}], ["windows built on demand", { QUORVIX_SPARE_WINDOWS: "off" }]]) {
  const app = await App.launch(desktop, { env });
  const bareProcess = spawn(bare, ["s", `${BARE_AT.x}`, `${BARE_AT.y}`], { env: desktop.env, stdio: ["ignore", "pipe", "ignore"] });
  try {
    await atToolbar(app);
    await openBackdrop(app, desktop, BACKDROP);
    await app.driver.execute(
      `const [r] = arguments; const square = document.createElement("div");
       square.style.cssText = "position:fixed;left:" + r.x + "px;top:" + r.y + "px;width:" + r.width + "px;height:" + r.height + "px;background:rgb(" + r.colour.join(",") + ")";
       document.body.append(square);`,
      [REGION],
    );
    await new Promise((resolve, reject) => {
      bareProcess.stdout.once("data", resolve);
      bareProcess.once("exit", (code) => reject(new Error(`the bare window's process ended with ${code}`)));
    });
    await sleep(4000);
    const idleBefore = treePssMiB(app.child.pid);
    const figures = await measure(app, bareProcess);
    await sleep(3000);
    const idleAfter = treePssMiB(app.child.pid);
    report.push({ name, figures, idleBefore, idleAfter });
  } finally {
    bareProcess.kill("SIGTERM");
    await app.stop();
  }
}
await desktop.stop();

console.log(`capture road on a 2880 × 1800 screen, ${runs} runs each, median (min–max) in ms`);
for (const { name, figures, idleBefore, idleAfter } of report) {
  const overlay = figures.overlay.filter((v) => v >= 0);
  const floor = figures.bare.filter((v) => v >= 0);
  const ratios = figures.overlay.map((v, i) => v / figures.bare[i]).filter((v) => Number.isFinite(v) && v > 0);
  console.log(`${name}:`);
  console.log(`  Ctrl+Shift+S → overlay painted   ${spread(overlay)}   bare GTK window on the same press ${spread(floor)}   ratio ${spread(ratios, 2)}`);
  console.log(`  release → editor shows capture  ${spread(figures.editor.filter((v) => v >= 0))}   (missed: ${figures.editor.filter((v) => v < 0).length})`);
  console.log(`    in the editor page: bridge ${spread(figures.bridge)}, PNG decode ${spread(figures.decode)}, scene ${spread(figures.scene)}`);
  console.log(`  idle tree PSS before ${idleBefore.toFixed(0)} MiB, after ${idleAfter.toFixed(0)} MiB`);
}
