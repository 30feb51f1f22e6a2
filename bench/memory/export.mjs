// What an editor's exports leave behind, step by step: the real program with WebDriver on a
// 2880 × 1800 screen, an editor opened (as the tests open one, a 900 × 700 window) on a capture of
// noise, the largest PNG a capture of that size makes, the Copy button pressed three times, then the
// editor closed. After each step, once the tree's written memory has held still, each process's
// written memory (private dirty pages) is read: the figures are the editor's process, the network
// process, the core and the whole tree, each over the step before, so the idle tree of the same run
// is the baseline. The core keeps what was copied, as the clipboard's owner.
// Usage: node bench/memory/export.mjs   (QV_BUILD_DIR: another build)
import { readFileSync } from "node:fs";
import { Desktop, sleep } from "../../tests/e2e/harness/desktop.mjs";
import { launchAtToolbar, openEditor } from "../../tests/e2e/editor_support.mjs";
import { descendants, dirtyKiB } from "../support/process_tree.mjs";

const COPIES = 3;

const desktop = await new Desktop({ width: 2880, height: 1800, keyring: false }).start();
const app = await launchAtToolbar(desktop);
const core = app.child.pid;

/** Written MiB by process id, with each process's command name. */
function reading() {
  const processes = new Map();
  for (const pid of descendants(core)) {
    try {
      processes.set(pid, { name: readFileSync(`/proc/${pid}/comm`, "utf8").trim(), mib: dirtyKiB(pid) / 1024 });
    } catch {
      // gone
    }
  }
  return processes;
}

const total = (processes) => [...processes.values()].reduce((sum, each) => sum + each.mib, 0);

/** A reading once the tree's written memory has held still for a second (at most 20 s). */
async function settled() {
  await sleep(3000);
  const deadline = Date.now() + 20000;
  let before = total(reading());
  for (;;) {
    await sleep(1000);
    const now = total(reading());
    if (Math.abs(now - before) < 0.5 || Date.now() > deadline) break;
    before = now;
  }
  return reading();
}

const rows = [];
try {
  const idle = await settled();
  await openEditor(app, { width: 2880, height: 1800, noise: true, seed: 3 });
  await app.driver.execute("await window.quorvixEditor.scene.ready; return null");
  const open = await settled();
  // The editor's process: of the web processes after the open, the one that has written the most
  // but the one that draws the toolbar (the most at idle, where the test paints its captures).
  const webAt = (processes) => [...processes.entries()].filter(([, each]) => each.name === "WebKitWebProces");
  const [toolbar] = webAt(idle).sort(([, a], [, b]) => b.mib - a.mib)[0];
  const [editor] = webAt(open)
    .filter(([pid]) => pid !== toolbar)
    .sort(([, a], [, b]) => b.mib - a.mib)[0];
  const network = [...open.entries()].find(([, each]) => each.name === "WebKitNetworkPr")?.[0];
  const figures = (processes) => ({
    editor: processes.get(editor)?.mib ?? 0,
    network: processes.get(network)?.mib ?? 0,
    core: processes.get(core)?.mib ?? 0,
    tree: total(processes),
  });
  rows.push(["idle", figures(idle)], ["editor open", figures(open)]);
  for (let i = 1; i <= COPIES; i++) {
    // The copy is done when its toast is added to the page.
    const said = await app.driver.execute(`const toast = new Promise((resolve) => {
        const watch = new MutationObserver((changes) => {
          const added = changes.flatMap((change) => [...change.addedNodes]).find((node) => /Copied|Copy failed/.test(node.textContent ?? ""));
          if (added) {
            watch.disconnect();
            resolve(added.textContent);
          }
        });
        watch.observe(document.body, { childList: true, subtree: true });
      });
      document.getElementById("btn-copy").click();
      return await Promise.race([toast, new Promise((resolve) => setTimeout(() => resolve("no answer in 20 s"), 20000))]);`);
    if (!said.includes("Copied")) throw new Error(`copy ${i}: ${said}`);
    rows.push([`after copy ${i}`, figures(await settled())]);
  }
  await app.driver.execute("window.close(); return null").catch(() => null);
  rows.push(["editor closed", figures(await settled())]);
} finally {
  await app.stop();
  await desktop.stop();
}

const columns = ["editor", "network", "core", "tree"];
console.log("written MiB after each step of a 2880 × 1800 noise capture (in brackets: over the step before)");
console.log(`  ${"".padEnd(16)}${["editor's process", "network process", "core", "whole tree"].map((name) => name.padStart(18)).join("")}`);
rows.forEach(([name, values], i) => {
  const before = i > 0 ? rows[i - 1][1] : null;
  const cells = columns.map((column) => {
    const text = before
      ? `${values[column].toFixed(1)} (${values[column] - before[column] >= 0 ? "+" : ""}${(values[column] - before[column]).toFixed(1)})`
      : values[column].toFixed(1);
    return text.padStart(18);
  });
  console.log(`  ${name.padEnd(16)}${cells.join("")}`);
});
