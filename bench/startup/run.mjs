// Start-up time and memory of the whole program, with the figures of a bare GTK window holding one
// WebKit view measured in the same run as the floor.
//
// Start-up: from exec to the toolbar page's load event (the page's own clock, read afterwards through
// WebDriver). Memory: the proportional set size (PSS) of the program and every process it started
// (its web and network processes), with the toolbar alone and with two more windows open, for each
// way of giving pages their web processes.
import { execFileSync, spawn } from "node:child_process";
import { readFileSync, readdirSync } from "node:fs";
import { join } from "node:path";
import { Desktop, sleep } from "../../tests/e2e/harness/desktop.mjs";
import { App, buildDir } from "../../tests/e2e/harness/app.mjs";

const runs = Number(process.env.RUNS ?? 5);
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

function descendants(pid) {
  const children = new Map();
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, "utf8");
      const parent = Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]);
      if (!children.has(parent)) children.set(parent, []);
      children.get(parent).push(Number(entry));
    } catch {
      // gone
    }
  }
  const all = [pid];
  for (let i = 0; i < all.length; i++) all.push(...(children.get(all[i]) ?? []));
  return all;
}

function pssMiB(pid) {
  let kib = 0;
  for (const each of descendants(pid)) {
    try {
      const match = /^Pss:\s+(\d+) kB/m.exec(readFileSync(`/proc/${each}/smaps_rollup`, "utf8"));
      if (match) kib += Number(match[1]);
    } catch {
      // gone
    }
  }
  return kib / 1024;
}

const bare = join(buildDir, "bench-bare-webview");
execFileSync("sh", ["-c", `gcc -O2 -o ${bare} ${join(import.meta.dirname, "bare_webview.c")} $(pkg-config --cflags --libs gtk+-3.0 webkit2gtk-4.1)`]);

const desktop = await new Desktop({ keyring: false }).start();
try {
  const floor = [];
  for (let i = 0; i < runs; i++) {
    const started = Date.now();
    const child = spawn(bare, [], { env: desktop.env, stdio: ["ignore", "pipe", "ignore"] });
    let out = "";
    child.stdout.on("data", (chunk) => (out += chunk));
    await new Promise((resolve) => child.on("exit", resolve));
    floor.push(Number(out.trim()) / 1000 - started);
  }

  const report = [];
  for (const model of ["separate", "shared"]) {
    const startup = [];
    const memory = { toolbar: [], three: [] };
    for (let i = 0; i < runs; i++) {
      const started = Date.now();
      const app = await App.launch(desktop, { env: { QUORVIX_WEB_PROCESS_MODEL: model } });
      try {
        await app.switchToPage("toolbar.html");
        await app.waitForPageReady();
        const loaded = await app.driver.execute(
          "const n = performance.getEntriesByType('navigation')[0]; return performance.timeOrigin + n.loadEventEnd;",
        );
        startup.push(loaded - started);
        await sleep(1500);
        memory.toolbar.push(pssMiB(app.child.pid));
        await app.driver.execute(`const open = (label, url) => fetch(location.origin + "/shell/window_create", { method: "POST",
            body: JSON.stringify({ label, url, title: label, width: 900, height: 650 }) });
          return Promise.all([open("dashboard", "dashboard.html"), open("settings", "settings.html")]).then(() => true);`);
        await sleep(2500);
        memory.three.push(pssMiB(app.child.pid));
      } finally {
        await app.stop();
      }
    }
    report.push({ model, startup: median(startup), toolbar: median(memory.toolbar), three: median(memory.three) });
  }

  const floorMs = median(floor);
  console.log(`start-up floor (bare GTK window + one WebKit view): ${floorMs.toFixed(0)} ms`);
  for (const row of report) {
    console.log(
      `web processes ${row.model.padEnd(8)} start-up ${row.startup.toFixed(0)} ms (${(row.startup / floorMs).toFixed(2)}x floor)` +
        `  PSS toolbar only ${row.toolbar.toFixed(0)} MiB, with two more windows ${row.three.toFixed(0)} MiB` +
        ` (+${((row.three - row.toolbar) / 2).toFixed(0)} MiB a window)`,
    );
  }
} finally {
  await desktop.stop();
}
