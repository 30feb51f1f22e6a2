// Entry for scripts/run-benchmarks.sh, which runs every bench/*/run.mjs: the capture benchmark is a
// shell script (run.sh) because it sets up its own X server.
import { spawnSync } from "node:child_process";
import { join } from "node:path";

const build = process.argv[2] ?? join(import.meta.dirname, "..", "..", "build");
const run = spawnSync("bash", [join(import.meta.dirname, "run.sh"), build], { stdio: "inherit" });
process.exit(run.status ?? 1);
