// Bundles codec_bench.ts with the UI's esbuild and runs it in node for a quick check.
// With "--emit FILE" it only writes a classic-script bundle that defines
// globalThis.runCodecBench, for injecting into a page (for example through WebDriver).
import { createRequire } from "node:module";
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";

const require = createRequire(new URL("../../ui/package.json", import.meta.url));
const esbuild = require("esbuild");
const entry = fileURLToPath(new URL("./codec_bench.ts", import.meta.url));

const emitAt = process.argv.indexOf("--emit");
if (emitAt !== -1) {
  const out = process.argv[emitAt + 1];
  if (!out) throw new Error("--emit needs a file name");
  const result = await esbuild.build({
    entryPoints: [entry],
    bundle: true,
    format: "iife",
    globalName: "codecBench",
    target: "es2022",
    write: false,
    footer: { js: "globalThis.runCodecBench = codecBench.runCodecBench;" },
  });
  writeFileSync(out, result.outputFiles[0].text);
} else {
  const dir = mkdtempSync(join(tmpdir(), "codec-bench-"));
  try {
    const file = join(dir, "codec_bench.mjs");
    await esbuild.build({ entryPoints: [entry], bundle: true, format: "esm", platform: "node", target: "es2022", outfile: file });
    const { runCodecBench } = await import(pathToFileURL(file).href);
    console.log(await runCodecBench());
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}
