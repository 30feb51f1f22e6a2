// Entry for scripts/run-benchmarks.sh, which runs every bench/*/run.mjs: the capture benchmark is a
// shell script (run.sh) because it sets up its own X server; then the region command as a page sees it
// (page_call.mjs), in the real program.
import { spawnSync } from "node:child_process";
import { join } from "node:path";

const build = process.argv[2] ?? join(import.meta.dirname, "..", "..", "build");
const commands = spawnSync("bash", [join(import.meta.dirname, "run.sh"), build], { stdio: "inherit" });
if (commands.status !== 0) process.exit(commands.status ?? 1);
const page = spawnSync(process.execPath, [join(import.meta.dirname, "page_call.mjs"), build], { stdio: "inherit" });
process.exit(page.status ?? 1);
