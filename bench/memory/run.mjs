// Memory of the program over a day of captures, as a user meets it: the real program (no automation)
// on a 2880 × 1800 screen, full-screen captures taken with Ctrl+Shift+F, editors closed by the window
// manager (Alt+F4), and the whole process tree's PSS read a few seconds after each step. Beside it,
// in the same run, a bare GTK window with one WebKit view: the floor.
// Prints idle, one and three open editors, after closing them, and the tree over 50 open-close
// cycles; writes a chart of PSS per cycle to $QV_BENCH_OUT (default: the build folder) as a PNG.
import { execFileSync, spawn } from "node:child_process";
import { writeFileSync } from "node:fs";
import { join } from "node:path";
import { Desktop, sleep } from "../../tests/e2e/harness/desktop.mjs";
import { App, buildDir } from "../../tests/e2e/harness/app.mjs";
import { treeByProcess, treePssMiB } from "../support/process_tree.mjs";

const cycles = Number(process.env.CYCLES ?? 50);
const settleMs = Number(process.env.SETTLE_MS ?? 3000);
const outDir = process.env.QV_BENCH_OUT ?? buildDir;
const bare = join(buildDir, "bench-bare-webview");
execFileSync("sh", ["-c", `gcc -O2 -o ${bare} ${join(import.meta.dirname, "..", "startup", "bare_webview.c")} $(pkg-config --cflags --libs gtk+-3.0 webkit2gtk-4.1)`]);

const desktop = await new Desktop({ width: 2880, height: 1800, keyring: false }).start();

// A screen like a desktop: flat panels and text-like stripes, with one photo in it.
const wallpaper = join(desktop.root, "wallpaper.png");
execFileSync("convert", ["-size", "2880x1800", "xc:#2b2f36", "-fill", "#3c424d", "-draw", "rectangle 80,80 1500,1700",
  "-fill", "#d8dde6", "-draw", "rectangle 120,140 1400,150 rectangle 120,180 1300,190 rectangle 120,220 1350,230",
  "(", "-size", "1200x800", "plasma:", "-blur", "0x1", ")", "-geometry", "+1600+300", "-composite", wallpaper]);
desktop.run("display", ["-window", "root", wallpaper], { timeout: 60000 });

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

async function settled(pid) {
  await sleep(settleMs);
  return treePssMiB(pid);
}

const floorProcess = spawn(bare, ["--stay"], { env: desktop.env, stdio: ["ignore", "pipe", "ignore"] });
await new Promise((resolve) => floorProcess.stdout.once("data", resolve));
const floor = await settled(floorProcess.pid);
floorProcess.kill("SIGTERM");

// QUORVIX_* variables of the benchmark's environment (process model, drawing policy) reach the program.
const programEnv = Object.fromEntries(Object.entries(process.env).filter(([name]) => name.startsWith("QUORVIX_")));
const app = await App.launch(desktop, { driver: false, env: programEnv });
const figures = {};
const perCycle = [];
try {
  await desktop.waitFor(() => desktop.visibleWindows("Quorvix").length === 1, "the toolbar", 20000);
  await sleep(3000);
  figures.idle = await settled(app.child.pid);
  const idleProcesses = treeByProcess(app.child.pid);
  await openEditor();
  figures.one = await settled(app.child.pid);
  await openEditor();
  await openEditor();
  figures.three = await settled(app.child.pid);
  const openProcesses = treeByProcess(app.child.pid);
  await closeEditors();
  figures.closed = await settled(app.child.pid);
  for (let i = 0; i < cycles; i++) {
    await openEditor();
    await sleep(1000);
    await closeEditors();
    perCycle.push(await settled(app.child.pid));
  }
  console.log(`processes idle (PSS MiB): ${JSON.stringify(idleProcesses)}; with three editors: ${JSON.stringify(openProcesses)}`);
} finally {
  await app.stop();
  await desktop.stop();
}

const over = (value) => `${value.toFixed(0)} MiB (floor +${(value - floor).toFixed(0)})`;
console.log(`process tree PSS on a 2880 × 1800 screen${Object.keys(programEnv).length ? ` (${JSON.stringify(programEnv)})` : ""}; floor (bare GTK window + one WebKit view): ${floor.toFixed(0)} MiB`);
console.log(`  idle                         ${over(figures.idle)}`);
console.log(`  one editor open              ${over(figures.one)}  (+${(figures.one - figures.idle).toFixed(0)} MiB over idle)`);
console.log(`  three editors open           ${over(figures.three)}  (+${((figures.three - figures.idle) / 3).toFixed(0)} MiB an editor)`);
console.log(`  all closed                   ${over(figures.closed)}  (+${(figures.closed - figures.idle).toFixed(0)} MiB over idle)`);
if (perCycle.length > 0) {
  console.log(`  after ${perCycle.length} open-close cycles   ${over(perCycle.at(-1))}  (grew ${(perCycle.at(-1) - figures.closed).toFixed(0)} MiB over the cycles, max ${Math.max(...perCycle).toFixed(0)} MiB)`);
  const chart = join(outDir, "memory-per-cycle.png");
  writeChart(chart, perCycle, floor, figures.idle);
  console.log(`  chart: ${chart}`);
}

/** A line chart of PSS per cycle, with the idle and floor levels, drawn by ImageMagick. */
function writeChart(path, values, floorMiB, idleMiB) {
  const width = 800;
  const height = 400;
  const margin = 50;
  const top = Math.max(...values, idleMiB) * 1.1;
  const x = (i) => margin + (i * (width - 2 * margin)) / Math.max(1, values.length - 1);
  const y = (v) => height - margin - (v / top) * (height - 2 * margin);
  const line = values.map((v, i) => `${x(i).toFixed(1)},${y(v).toFixed(1)}`).join(" ");
  const svg = `<svg xmlns="http://www.w3.org/2000/svg" width="${width}" height="${height}">
    <rect width="100%" height="100%" fill="white"/>
    <line x1="${margin}" y1="${y(floorMiB)}" x2="${width - margin}" y2="${y(floorMiB)}" stroke="#999" stroke-dasharray="4"/>
    <line x1="${margin}" y1="${y(idleMiB)}" x2="${width - margin}" y2="${y(idleMiB)}" stroke="#3b82f6" stroke-dasharray="4"/>
    <polyline points="${line}" fill="none" stroke="#ef4444" stroke-width="2"/>
    <text x="${margin}" y="20" font-size="14" font-family="sans-serif">Process tree PSS after each open-close cycle (MiB; blue: idle ${idleMiB.toFixed(0)}, grey: bare window ${floorMiB.toFixed(0)})</text>
    <text x="5" y="${y(0)}" font-size="12" font-family="sans-serif">0</text>
    <text x="5" y="${y(top / 1.1) + 4}" font-size="12" font-family="sans-serif">${(top / 1.1).toFixed(0)}</text>
    <text x="${width - margin}" y="${height - 20}" font-size="12" font-family="sans-serif" text-anchor="end">cycle ${values.length}</text>
  </svg>`;
  const svgPath = `${path}.svg`;
  writeFileSync(svgPath, svg);
  execFileSync("convert", [svgPath, path]);
}
