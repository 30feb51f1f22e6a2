// Runs the page-side byte-array codec benchmark inside the real WebKit of the program (the toolbar
// page), through WebDriver. Usage: node bench/page_codec/run-webkit.mjs [BUILD_DIR]
import { execFileSync } from "node:child_process";
import { readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";

if (process.argv[2]) process.env.QV_BUILD_DIR = resolve(process.argv[2]);
const { Desktop } = await import("../../tests/e2e/harness/desktop.mjs");
const { App } = await import("../../tests/e2e/harness/app.mjs");

const bundle = join(tmpdir(), `codec-bench-${process.pid}.js`);
execFileSync(process.execPath, [join(import.meta.dirname, "run-node.mjs"), "--emit", bundle]);
const script = readFileSync(bundle, "utf8");
rmSync(bundle);

const desktop = await new Desktop({ keyring: false }).start();
const app = await App.launch(desktop);
try {
  await app.switchToPage("toolbar.html");
  await app.waitForPageReady();
  await app.driver.execute(`${script}; return true;`);
  const report = await app.driver.request(
    "POST",
    "/execute/async",
    {
      script: "const done = arguments[arguments.length - 1]; globalThis.runCodecBench().then(done, (e) => done('failed: ' + e));",
      args: [],
    },
    600000,
  );
  console.log(report);
} finally {
  await app.stop();
  await desktop.stop();
}
