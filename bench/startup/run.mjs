// Start-up time and memory of the whole program, with the figures of a bare GTK window holding one
// WebKit view measured in the same run as the floor.
//
// Start-up: from exec to the toolbar page's load event (the page's own clock, read afterwards through
// WebDriver), split at the page's navigation start (the core's part before it), the document served
// by the core and the scripts run (DOMContentLoaded); and when the page asked for the windows kept
// ready, which must come after the toolbar is on the screen. Memory: the proportional set size (PSS)
// of the program and every process it started (its web and network processes), idle (the toolbar
// and, a few seconds after it, the windows kept ready for captures) and with two more windows open,
// for each way of giving pages their web processes, and without the windows kept ready.
import { execFileSync, spawn } from "node:child_process";
import { join } from "node:path";
import { Desktop, sleep } from "../../tests/e2e/harness/desktop.mjs";
import { App, buildDir } from "../../tests/e2e/harness/app.mjs";
import { median, spread, treePssMiB } from "../support/process_tree.mjs";

const runs = Number(process.env.RUNS ?? 5);
const bare = join(buildDir, "bench-bare-webview");
execFileSync("sh", ["-c", `gcc -O2 -o ${bare} ${join(import.meta.dirname, "bare_webview.c")} $(pkg-config --cflags --libs gtk+-3.0 webkit2gtk-4.1)`]);

const desktop = await new Desktop({ keyring: false }).start();
try {
  /** One start of the bare window: exec → its page loaded, in ms. */
  async function floorStart() {
    const started = Date.now();
    const child = spawn(bare, [], { env: desktop.env, stdio: ["ignore", "pipe", "ignore"] });
    let out = "";
    child.stdout.on("data", (chunk) => (out += chunk));
    await new Promise((resolve) => child.on("exit", resolve));
    return Number(out.trim()) / 1000 - started;
  }

  const floorMemory = await (async () => {
    const child = spawn(bare, ["--stay"], { env: desktop.env, stdio: ["ignore", "pipe", "ignore"] });
    await new Promise((resolve) => child.stdout.once("data", resolve));
    await sleep(1500);
    const mib = treePssMiB(child.pid);
    child.kill("SIGTERM");
    return mib;
  })();

  const report = [];
  const models = [
    ["editors apart (the program's)", {}],
    ["all shared", { QUORVIX_WEB_PROCESS_MODEL: "shared" }],
    ["all separate", { QUORVIX_WEB_PROCESS_MODEL: "separate" }],
    ["no windows kept ready", { QUORVIX_SPARE_WINDOWS: "off" }],
  ];
  for (const [model, env] of models) {
    // The floor is started before each start of the program, so that both meet the same machine:
    // on a shared machine the load changes within a minute.
    const floor = [];
    const startup = [];
    const core = [];
    const served = [];
    const parsed = [];
    const prepared = [];
    const memory = { toolbar: [], three: [] };
    for (let i = 0; i < runs; i++) {
      floor.push(await floorStart());
      const started = Date.now();
      const app = await App.launch(desktop, { env });
      try {
        await app.switchToPage("toolbar.html");
        await app.waitForPageReady();
        // The windows kept ready come a moment after the toolbar.
        await sleep(4000);
        const page = await app.driver.execute(
          `const n = performance.getEntriesByType("navigation")[0];
           const prepare = performance.getEntriesByName("prepare-windows")[0];
           return { origin: performance.timeOrigin, served: n.responseEnd, parsed: n.domContentLoadedEventEnd, loaded: n.loadEventEnd,
             prepare: prepare ? prepare.startTime : null };`,
        );
        startup.push(page.origin + page.loaded - started);
        core.push(page.origin - started);
        served.push(page.served);
        parsed.push(page.parsed);
        if (page.prepare !== null) prepared.push(page.prepare - page.loaded);
        memory.toolbar.push(treePssMiB(app.child.pid));
        await app.driver.execute(`const open = (label, url) => fetch(location.origin + "/shell/window_create", { method: "POST",
            body: JSON.stringify({ label, url, title: label, width: 900, height: 650 }) });
          return Promise.all([open("dashboard", "dashboard.html"), open("settings", "settings.html")]).then(() => true);`);
        await sleep(2500);
        memory.three.push(treePssMiB(app.child.pid));
      } finally {
        await app.stop();
      }
    }
    report.push({ model, floor, startup, core, served, parsed, prepared, toolbar: median(memory.toolbar), three: median(memory.three) });
  }

  console.log(`start-up: exec → page loaded, median (min–max) of ${runs} runs in ms, each beside a start of the floor just before it`);
  console.log(`floor: a bare GTK window with one WebKit view; its PSS ${floorMemory.toFixed(0)} MiB`);
  for (const row of report) {
    const startupMs = median(row.startup);
    const floorMs = median(row.floor);
    console.log(
      `${row.model.padEnd(30)} start-up ${spread(row.startup)}, floor ${spread(row.floor)} (+${(startupMs - floorMs).toFixed(0)} ms, ${(startupMs / floorMs).toFixed(2)}×;` +
        ` exec → navigation ${spread(row.core)}, then the page's document served +${spread(row.served)}, scripts run +${spread(row.parsed)})` +
        `  windows kept ready asked for ${row.prepared.length ? `${spread(row.prepared)} ms after the load` : "never"}` +
        `  PSS idle ${row.toolbar.toFixed(0)} MiB (floor +${(row.toolbar - floorMemory).toFixed(0)}), with two more windows ${row.three.toFixed(0)} MiB` +
        ` (+${((row.three - row.toolbar) / 2).toFixed(0)} MiB a window)`,
    );
  }
} finally {
  await desktop.stop();
}
