// Where a test run keeps screenshots and logs for later reading: the folder named by QV_E2E_ARTIFACTS,
// one sub-folder per test file. Without the variable nothing is kept.
import { mkdirSync } from "node:fs";
import { basename, join, resolve } from "node:path";

/** The path (without extension) for an artifact called `name` of this test file, or null when none are kept. */
export function artifactPath(name) {
  const root = process.env.QV_E2E_ARTIFACTS;
  if (!root) return null;
  const folder = join(resolve(root), basename(process.argv[1] ?? "e2e", ".test.mjs"));
  mkdirSync(folder, { recursive: true });
  return join(folder, name);
}
