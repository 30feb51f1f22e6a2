// Bundles the five pages into ../build-ui (or the folder given as the first argument):
// one script per page plus its HTML and style sheet, ready to be compiled into the executable.
import { build } from "esbuild";
import { cpSync, mkdirSync, rmSync, existsSync, readdirSync } from "node:fs";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";

const here = dirname(fileURLToPath(import.meta.url));
const out = resolve(process.argv[2] ?? join(here, "..", "build-ui"));
const pages = ["index", "overlay", "toolbar", "dashboard", "settings"];

rmSync(out, { recursive: true, force: true });
mkdirSync(out, { recursive: true });

await build({
  entryPoints: Object.fromEntries(pages.map((p) => [p, join(here, p, "main.ts")])),
  outdir: out,
  bundle: true,
  format: "esm",
  target: "es2022",
  minify: process.env.QV_UI_DEBUG ? false : true,
  sourcemap: false,
  legalComments: "none",
  logLevel: "warning",
});

// The link handler is injected into every page by the shell, before the page's own scripts.
await build({
  entryPoints: [join(here, "shared", "injected.ts")],
  outfile: join(out, "injected.js"),
  bundle: true,
  format: "iife",
  target: "es2022",
  minify: true,
  logLevel: "warning",
});

for (const page of pages) {
  cpSync(join(here, page, `${page}.html`), join(out, `${page}.html`));
  for (const file of readdirSync(join(here, page))) {
    if (file.endsWith(".css")) cpSync(join(here, page, file), join(out, file));
  }
}
if (existsSync(join(here, "shared", "styles.css"))) cpSync(join(here, "shared", "styles.css"), join(out, "shared.css"));
