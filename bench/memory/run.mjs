// Memory of the program over a day of captures, as a user meets it: the real program (no automation)
// on a 2880 × 1800 screen, full-screen captures taken with Ctrl+Shift+F, editors closed by the window
// manager (Alt+F4), and the whole process tree's memory read a few seconds after each step. Beside
// it, in the same run, a bare GTK window with one WebKit view: the floor.
// Three readings of the tree: PSS (shared pages split between sharers), resident (each page counted
// once, as if the tree ran alone: needs root) and written (private dirty pages). On a machine shared
// with other WebKit programs, PSS moves with what they map of the same libraries (the same program
// read 126 and 233 MiB a minute apart); the other two do not, and they decide comparisons.
// Prints idle (also with no windows kept ready, and with every page drawn as WebKit's default
// policy draws it, as before editors went without the OpenGL compositor), one and three open
// editors, after closing them, and the tree over 50 open-close cycles; writes a chart of the tree
// per cycle to $QV_BENCH_OUT (default: the build folder) as a PNG.
// Bounded in time: about 7 s a cycle (CYCLES, SETTLE_MS), and every wait has a deadline.
import { execFileSync, spawn, spawnSync } from "node:child_process";
import { join } from "node:path";
import { Desktop, sleep } from "../../tests/e2e/harness/desktop.mjs";
import { App, buildDir } from "../../tests/e2e/harness/app.mjs";
import { pssByMapping, treeByProcess, treeDirtyMiB, treePssMiB, treeResidentMiB, webProcesses } from "../support/process_tree.mjs";

const cycles = Number(process.env.CYCLES ?? 50);
const settleMs = Number(process.env.SETTLE_MS ?? 3000);
const outDir = process.env.QV_BENCH_OUT ?? buildDir;
const bare = join(buildDir, "bench-bare-webview");
execFileSync("sh", ["-c", `gcc -O2 -o ${bare} ${join(import.meta.dirname, "..", "startup", "bare_webview.c")} $(pkg-config --cflags --libs gtk+-3.0 webkit2gtk-4.1)`]);

const desktop = await new Desktop({ width: 2880, height: 1800, keyring: false }).start();

// A screen like a desktop: flat panels and text-like stripes, with one photo in it.
const wallpaper = join(desktop.root, "wallpaper.png");
execFileSync("convert", [
  "-size",
  "2880x1800",
  "xc:#2b2f36",
  "-fill",
  "#3c424d",
  "-draw",
  "rectangle 80,80 1500,1700",
  "-fill",
  "#d8dde6",
  "-draw",
  "rectangle 120,140 1400,150 rectangle 120,180 1300,190 rectangle 120,220 1350,230",
  "(",
  "-size",
  "1200x800",
  "plasma:",
  "-blur",
  "0x1",
  ")",
  "-geometry",
  "+1600+300",
  "-composite",
  wallpaper,
]);
// ImageMagick's display sets the root window's background and then exits with status 1.
spawnSync("display", ["-window", "root", wallpaper], { env: desktop.env, timeout: 60000 });

const editorTitle = "Quorvix — Annotate";
const editors = () => desktop.visibleWindows(editorTitle);

async function openEditor() {
  const before = editors().length;
  desktop.run("xdotool", ["key", "ctrl+shift+f"]);
  await desktop.waitFor(() => editors().length === before + 1, "an editor window", 20000);
}

async function closeEditors() {
  for (const id of editors()) {
    desktop.run("xdotool", ["windowactivate", "--sync", id, "key", "--clearmodifiers", "alt+F4"]);
    await desktop.waitFor(() => !editors().includes(id), "the editor to close", 10000);
  }
}

/**
 * The tree's memory once a step has settled: { pss, resident, dirty } in MiB. A few seconds first,
 * then until its written memory holds still for a second (at most 20 s more): on a loaded machine an
 * editor may still be decoding its capture after the first few seconds, and a reading then counts
 * its passing buffers.
 */
async function settled(pid) {
  await sleep(settleMs);
  const deadline = Date.now() + 20000;
  let before = treeDirtyMiB(pid);
  for (;;) {
    await sleep(1000);
    const now = treeDirtyMiB(pid);
    if (Math.abs(now - before) < 1 || Date.now() > deadline) break;
    before = now;
  }
  return { pss: treePssMiB(pid), resident: treeResidentMiB(pid), dirty: treeDirtyMiB(pid) };
}

const floorProcess = spawn(bare, ["--stay"], { env: desktop.env, stdio: ["ignore", "pipe", "ignore"] });
await new Promise((resolve) => floorProcess.stdout.once("data", resolve));
const floor = await settled(floorProcess.pid);
floorProcess.kill("SIGTERM");

// QUORVIX_* variables of the benchmark's environment (process model, drawing policy) reach the program.
const programEnv = Object.fromEntries(Object.entries(process.env).filter(([name]) => name.startsWith("QUORVIX_")));

async function launched(env, webProcessCount) {
  const app = await App.launch(desktop, { driver: false, env });
  await desktop.waitFor(() => desktop.visibleWindows("Quorvix").length === 1, "the toolbar", 30000);
  // The windows kept ready are made after the toolbar shows.
  await desktop.waitFor(() => webProcesses(app.child.pid).length >= webProcessCount, "the windows kept ready", 30000);
  await sleep(2000);
  return app;
}

/** Each web process of the tree with where its memory lies (PSS by kind of mapping). */
function webProcessDetail(pid) {
  return webProcesses(pid).map((each) => ({ pid: each, ...pssByMapping(each) }));
}

/** The idle tree of the program started with `env`, and the tree with one editor open. */
async function idleAndOneEditor(env, webProcessCount) {
  const app = await launched({ ...programEnv, ...env }, webProcessCount);
  try {
    const idle = await settled(app.child.pid);
    const processes = treeByProcess(app.child.pid);
    await openEditor();
    const one = await settled(app.child.pid);
    await closeEditors();
    return { idle, one, processes };
  } finally {
    await app.stop();
  }
}

// The program with no window kept ready: what they cost is measured against this.
const withoutSpares = await idleAndOneEditor({ QUORVIX_SPARE_WINDOWS: "off" }, 1);
// Every page drawn as WebKit's default policy draws it (editors with the OpenGL compositor).
const compositedEditors = await idleAndOneEditor({ QUORVIX_HARDWARE_ACCELERATION: "default" }, 1);

const app = await launched(programEnv, 1);
const figures = {};
const perCycle = [];
const detail = {};
try {
  figures.idle = await settled(app.child.pid);
  detail.idle = { processes: treeByProcess(app.child.pid), web: webProcessDetail(app.child.pid) };
  await openEditor();
  figures.one = await settled(app.child.pid);
  await openEditor();
  await openEditor();
  figures.three = await settled(app.child.pid);
  detail.three = treeByProcess(app.child.pid);
  await closeEditors();
  figures.closed = await settled(app.child.pid);
  for (let i = 0; i < cycles; i++) {
    await openEditor();
    await sleep(1000);
    await closeEditors();
    perCycle.push(await settled(app.child.pid));
    process.stderr.write(`cycle ${i + 1}/${cycles}: PSS ${perCycle.at(-1).pss.toFixed(0)} MiB\n`);
  }
  detail.afterCycles = treeByProcess(app.child.pid);
} finally {
  await app.stop();
  await desktop.stop();
}

console.log(`processes (PSS MiB) idle: ${JSON.stringify(detail.idle.processes)}; web processes by mapping: ${JSON.stringify(detail.idle.web)}`);
console.log(`  without windows kept ready: ${JSON.stringify(withoutSpares.processes)}; every page drawn by the default policy: ${JSON.stringify(compositedEditors.processes)}`);
console.log(`  with three editors: ${JSON.stringify(detail.three)}; after the cycles: ${JSON.stringify(detail.afterCycles)}`);

const kinds = ["pss", "resident", "dirty"];
const cell = (reading, kind, base) => {
  const value = reading[kind];
  if (value === null) return "n/a".padStart(16);
  const text = base ? `${value.toFixed(0)} (${value - base[kind] >= 0 ? "+" : ""}${(value - base[kind]).toFixed(0)})` : value.toFixed(0);
  return text.padStart(16);
};
const row = (name, reading, base) => console.log(`  ${name.padEnd(44)}${kinds.map((kind) => cell(reading, kind, base)).join("")}`);
console.log(`process tree on a 2880 × 1800 screen, MiB${Object.keys(programEnv).length ? ` (${JSON.stringify(programEnv)})` : ""}; (in brackets: over the row named)`);
console.log(`  ${"".padEnd(44)}${["PSS", "resident", "written"].map((name) => name.padStart(16)).join("")}`);
row("floor: bare GTK window + one WebKit view", floor);
row("idle, no windows kept ready (over floor)", withoutSpares.idle, floor);
row("idle, default drawing (over no windows kept)", compositedEditors.idle, withoutSpares.idle);
row("idle (over no windows kept ready)", figures.idle, withoutSpares.idle);
row("idle (over floor)", figures.idle, floor);
row("one editor, default drawing (over its idle)", compositedEditors.one, compositedEditors.idle);
row("one editor open (over idle)", figures.one, figures.idle);
row("three editors open (over idle)", figures.three, figures.idle);
row("all closed (over idle)", figures.closed, figures.idle);
if (perCycle.length > 0) {
  row(`after ${perCycle.length} open-close cycles (over all closed)`, perCycle.at(-1), figures.closed);
  const most = Object.fromEntries(kinds.map((kind) => [kind, Math.max(...perCycle.map((each) => each[kind] ?? 0))]));
  row(`highest of the ${perCycle.length} cycles (over all closed)`, most, figures.closed);
  const chart = join(outDir, "memory-per-cycle.png");
  writeChart(chart, perCycle, floor, figures.idle);
  console.log(`  chart: ${chart}`);
}

/** A line chart of the tree after each cycle, one line per reading with its idle level as a thin line, drawn by ImageMagick. */
function writeChart(path, readings, floorReading, idleReading) {
  const width = 900;
  const height = 450;
  const margin = 50;
  const lines = [
    ["pss", "PSS", "#ef4444"],
    ["resident", "resident", "#16a34a"],
    ["dirty", "written", "#7c3aed"],
  ].filter(([kind]) => idleReading[kind] !== null);
  const top = Math.max(...lines.flatMap(([kind]) => [idleReading[kind], ...readings.map((each) => each[kind])])) * 1.1;
  const x = (i) => (margin + (i * (width - 2 * margin)) / Math.max(1, readings.length - 1)).toFixed(1);
  const y = (v) => (height - margin - (v / top) * (height - 2 * margin)).toFixed(1);
  const args = ["-size", `${width}x${height}`, "xc:white", "-font", "DejaVu-Sans", "-pointsize", "13"];
  const text = (colour, left, base, words) => args.push("-stroke", "none", "-fill", colour, "-draw", `text ${left},${base} '${words}'`);
  lines.forEach(([kind, name, colour], i) => {
    const points = readings.map((each, j) => `${x(j)},${y(each[kind])}`).join(" ");
    args.push("-fill", "none", "-stroke", colour, "-strokewidth", "1", "-draw", `line ${margin},${y(idleReading[kind])} ${width - margin},${y(idleReading[kind])}`);
    if (readings.length > 1) args.push("-strokewidth", "2", "-draw", `polyline ${points}`);
    text(colour, margin + 10 + i * 270, 44, `${name}: idle ${idleReading[kind].toFixed(0)}, bare window ${floorReading[kind].toFixed(0)}`);
  });
  text("black", margin, 22, "Process tree after each open-close cycle (MiB; thin: idle before the cycles)");
  text("black", 5, Number(y(0)), "0");
  text("black", 5, Number(y(top / 1.1)) + 4, (top / 1.1).toFixed(0));
  text("black", width - margin - 70, height - 20, `cycle ${readings.length}`);
  execFileSync("convert", [...args, path]);
}
