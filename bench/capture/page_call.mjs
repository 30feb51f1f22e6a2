// capture_region 800x600 as a page sees it, from the call to the PNG's bytes in hand (ipc.invokeBytes,
// the raw reply the toolbar's capture controller takes), in the real program's WebKit on the synthetic
// desktop: the program grabbing in process against the same program taking its captures through the
// screencapture tool (QUORVIX_SCREEN_GRAB=tool: the tool's full-screen file read back, decoded and
// cropped, the pipeline before the in-process grab). Both run at once on one screen, their calls
// interleaved. Beside them, in the grabbing program's page, where the rest of the call goes: an empty
// call (the request's road alone), and the bridge carrying a PNG of the same size back
// (get_pending_capture of the capture's own bytes, which the core hands over as they are).
//
//   node bench/capture/page_call.mjs [BUILD_DIR] [ROUNDS] [WIDTHxHEIGHT]   (defaults: build, 15, 1920x1080)
import { spawnSync } from "node:child_process";
import { join, resolve } from "node:path";

if (process.argv[2]) process.env.QV_BUILD_DIR = resolve(process.argv[2]);
const rounds = Number(process.argv[3] ?? 15);
const [width, height] = (process.argv[4] ?? "1920x1080").split("x").map(Number);

const { Desktop } = await import("../../tests/e2e/harness/desktop.mjs");
const { App, buildDir } = await import("../../tests/e2e/harness/app.mjs");
const { loadPageModules } = await import("../../tests/e2e/harness/page_modules.mjs");

const region = { x: 500, y: 300, width: 800, height: 600 };

// Runs inside the page: one call, timed there, so that WebDriver's own road is not in the figure.
const timeCall = `
const [command, args, done] = arguments;
const start = performance.now();
ipc.invokeBytes(command, args).then(
  (bytes) => done({ ms: performance.now() - start, size: bytes.length }),
  (error) => done({ error: String(error) }));`;
const timeEmptyCall = `
const done = arguments[0];
const start = performance.now();
ipc.invoke("pending_capture_waiting", {}).then(
  () => done({ ms: performance.now() - start }), (error) => done({ error: String(error) }));`;
const handOver = `
const [args, done] = arguments;
ipc.invokeBytes("capture_region", args)
  .then((data) => ipc.invoke("set_pending_capture", { data }))
  .then(() => done({}), (error) => done({ error: String(error) }));`;

async function run(app, script, args) {
  const result = await app.driver.request("POST", "/execute/async", { script, args }, 60000);
  if (result.error) throw new Error(result.error);
  return result;
}

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = sorted.length >> 1;
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
};

const desktop = await new Desktop({ width, height, keyring: false }).start();
const painted = spawnSync(join(buildDir, "tools", "screencapture", "screencapture_paint_root"), ["desktop"], {
  env: desktop.env,
  stdio: "inherit",
});
if (painted.status !== 0) throw new Error("cannot paint the synthetic desktop");
const apps = {};
try {
  apps.program = await App.launch(desktop);
  apps.tool = await App.launch(desktop, { env: { QUORVIX_SCREEN_GRAB: "tool" } });
  for (const app of Object.values(apps)) {
    await app.switchToPage("toolbar.html");
    await app.waitForPageReady();
    await loadPageModules(app.driver, { ipc: "shared/ipc.ts" });
  }
  const times = { program: [], tool: [], empty: [], bridge: [] };
  const sizes = {};
  // One untimed round first: the libraries, the tool's first start and the kept segment.
  for (let round = -1; round < rounds; round++) {
    for (const name of ["tool", "program"]) {
      const call = await run(apps[name], timeCall, ["capture_region", region]);
      sizes[name] = call.size;
      if (round >= 0) times[name].push(call.ms);
    }
    const empty = await run(apps.program, timeEmptyCall, []);
    await run(apps.program, handOver, [region]);
    const bridge = await run(apps.program, timeCall, ["get_pending_capture", {}]);
    if (round >= 0) {
      times.empty.push(empty.ms);
      times.bridge.push(bridge.ms);
    }
  }
  const load = spawnSync("cut", ["-d", " ", "-f1-3", "/proc/loadavg"]).stdout.toString().trim();
  console.log(`capture_region 800x600 from the page, ${width}x${height} synthetic desktop, ${rounds} interleaved rounds, load ${load}`);
  const row = (label, values, extra = "") => console.log(`${label.padEnd(44)} ${median(values).toFixed(1).padStart(7)} ms  (best ${Math.min(...values).toFixed(1)})${extra}`);
  row("through the tool (before)", times.tool, `  ${Math.round(sizes.tool / 1024)} KB`);
  row("grabbed in process", times.program, `  ${Math.round(sizes.program / 1024)} KB`);
  console.log(`faster: ${(median(times.tool) / median(times.program)).toFixed(1)}x`);
  row("an empty call (the request's road)", times.empty);
  row("get_pending_capture of the same PNG (bridge)", times.bridge);
} finally {
  for (const app of Object.values(apps)) await app.stop();
  await desktop.stop();
}
