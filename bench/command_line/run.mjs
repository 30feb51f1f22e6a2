// The command line's full-screen capture beside the running program's, in the same run on one private
// Xvfb desktop (1920 × 1080):
//   in-program   the capture_fullscreen command, timed in the toolbar page around its bridge call
//   --output     `quorvix-vidirir capture full --output FILE`, a whole process from exec to exit
//   start floor  `quorvix-vidirir --version`, the cost of starting the process at all
// The command line should cost no more than the in-program capture plus the start floor.
import { spawnSync } from "node:child_process";
import { mkdtempSync, statSync } from "node:fs";
import { join } from "node:path";
import { Desktop } from "../../tests/e2e/harness/desktop.mjs";
import { App, binary, makeHome } from "../../tests/e2e/harness/app.mjs";
import { timeInProgramCapture } from "../support/in_program_capture.mjs";
import { median } from "../support/process_tree.mjs";

const rounds = Number(process.env.RUNS ?? 9);

function timedProcess(env, args) {
  const started = process.hrtime.bigint();
  const run = spawnSync(binary, args, { env, stdio: ["ignore", "ignore", "pipe"] });
  const ms = Number(process.hrtime.bigint() - started) / 1e6;
  if (run.status !== 0) throw new Error(`${args.join(" ")}: ${run.stderr}`);
  return ms;
}

const desktop = await new Desktop({ keyring: false }).start();
const home = makeHome(desktop);
const app = await App.launch(desktop, { home });
try {
  await app.switchToPage("toolbar.html");
  await app.waitForPageReady();
  const env = { ...desktop.env, ...home.env };
  const out = join(mkdtempSync(join(desktop.root, "bench-")), "full.png");
  const inProgram = [];
  const commandLine = [];
  const floor = [];
  for (let i = 0; i < rounds; i++) {
    inProgram.push(await timeInProgramCapture(app));
    commandLine.push(timedProcess(env, ["capture", "full", "--output", out]));
    floor.push(timedProcess(env, ["--version"]));
  }
  const [a, b, c] = [median(inProgram), median(commandLine), median(floor)];
  console.log(
    `machine: load ${(await import("node:os"))
      .loadavg()
      .map((x) => x.toFixed(1))
      .join(" ")}, ${rounds} rounds, medians`,
  );
  console.log(`in-program capture_fullscreen        ${a.toFixed(1)} ms`);
  console.log(`capture full --output FILE (process) ${b.toFixed(1)} ms   (${statSync(out).size} bytes)`);
  console.log(`start floor (--version)              ${c.toFixed(1)} ms`);
  console.log(`command line − (in-program + floor)  ${(b - a - c).toFixed(1)} ms`);
} finally {
  await app.stop();
  await desktop.stop();
}
