// A screen grab through the Screenshot portal beside the compositor's own tool, in the same run on one
// headless sway desktop (1280 × 800, xdg-desktop-portal with its wlroots back-end):
//   in-program   the running program's capture_fullscreen on Wayland (portal request, answer, file
//                read, decode, PNG encode), timed in the toolbar page around its bridge call
//   --output     `quorvix-vidirir capture full --output -`, a whole process from exec to exit
//   grim         `grim -`, the compositor's screenshot tool writing a PNG, a whole process
// The portal adds its D-Bus round trips and a file on disk to what grim does in one process.
import { spawnSync } from "node:child_process";
import { loadavg } from "node:os";
import { WaylandDesktop, launchOnWayland, makeWaylandHome, programCopy } from "../../tests/e2e/wayland_support.mjs";
import { timeInProgramCapture } from "../support/in_program_capture.mjs";
import { median } from "../support/process_tree.mjs";

const rounds = Number(process.env.RUNS ?? 9);

const desktop = await new WaylandDesktop({ width: 1280, height: 800 }).start();
const home = makeWaylandHome(desktop);
let app;
try {
  app = await launchOnWayland(desktop, { home });
  await app.switchToPage("toolbar.html");
  await app.waitForPageReady();
  const user = desktop.user ? ["setpriv", "--reuid", String(desktop.user.uid), "--regid", String(desktop.user.gid), "--clear-groups", "--"] : [];
  const timedProcess = (command, args) => {
    const [file, ...rest] = [...user, command, ...args];
    const started = process.hrtime.bigint();
    const run = spawnSync(file, rest, { env: { ...desktop.env, ...home.env }, stdio: ["ignore", "pipe", "pipe"], maxBuffer: 64 << 20 });
    const ms = Number(process.hrtime.bigint() - started) / 1e6;
    if (run.status !== 0) throw new Error(`${command} ${args.join(" ")}: ${run.stderr}`);
    return ms;
  };
  const program = programCopy(desktop);
  const inProgram = [];
  const commandLine = [];
  const grim = [];
  for (let i = 0; i < rounds; i++) {
    inProgram.push(await timeInProgramCapture(app));
    commandLine.push(timedProcess(program, ["capture", "full", "--output", "-"]));
    grim.push(timedProcess("grim", ["-"]));
  }
  const [a, b, c] = [median(inProgram), median(commandLine), median(grim)];
  console.log(
    `machine: load ${loadavg()
      .map((x) => x.toFixed(1))
      .join(" ")}, ${rounds} rounds, medians, ${desktop.width}x${desktop.height}`,
  );
  console.log(`in-program capture_fullscreen (portal)  ${a.toFixed(1)} ms`);
  console.log(`capture full --output - (process)       ${b.toFixed(1)} ms`);
  console.log(`grim - (process, baseline)              ${c.toFixed(1)} ms`);
  console.log(`in-program / grim                       ${(a / c).toFixed(2)}`);
} finally {
  await app?.stop();
  await desktop.stop();
}
