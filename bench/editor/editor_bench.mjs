// Editor benchmarks in the real WebKit of the program, each beside a baseline measured in the same
// run and the same page:
//   - opening a 2880 × 1800 capture: from the editor asking the hand-off slot until the scene shows
//     it, against decoding the same PNG into an image element;
//   - exporting the composite of that capture with 50 annotations to PNG bytes, against encoding
//     the bare capture as PNG from a canvas of the same size; the first of them, and some made a few
//     seconds apart, when the editor decodes its capture at its own size again for each;
//   - exporting it with 20 redactions, 20 highlights and 20 numbered steps, against the bare export
//     of the same scene (the capture alone, rendered at its own size).
// Each for the program as it draws its editors and for every page drawn by WebKit's default policy.
// Usage: node bench/editor/editor_bench.mjs [BUILD_DIR]   (default: build)
import { resolve } from "node:path";

if (process.argv[2]) process.env.QV_BUILD_DIR = resolve(process.argv[2]);
const { Desktop } = await import("../../tests/e2e/harness/desktop.mjs");
const { PAINT_CAPTURE, launchAtToolbar, openEditor } = await import("../../tests/e2e/editor_support.mjs");

const WIDTH = 2880;
const HEIGHT = 1800;
const OPEN_RUNS = 5;
const EXPORT_RUNS = 7;
// Exports made after the editor has let go of the picture it decodes at the capture's size
// (2 s after its last use), as one a while after the open is: each decodes the capture first.
const LATE_EXPORT_RUNS = 3;
const LATE_AFTER_MS = 3000;

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const mid = sorted.length >> 1;
  return sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
};

/** Fifty records spread over the capture: arrows, rectangles and texts in turn. */
function fiftyAnnotations() {
  const records = [];
  for (let i = 0; i < 50; i++) {
    const x = 60 + (i % 10) * 270;
    const y = 80 + Math.floor(i / 10) * 330;
    const id = `ann_1767600000000_${i}`;
    const createdAt = "2026-01-05T10:00:00.000Z";
    if (i % 3 === 0) records.push({ id, type: "arrow", props: { x, y, points: [0, 0, 180, 120], stroke: "#ff0000", strokeWidth: 4 }, createdAt });
    else if (i % 3 === 1) records.push({ id, type: "rect", props: { x, y, width: 200, height: 140, stroke: "#00aaff", strokeWidth: 3 }, createdAt });
    else records.push({ id, type: "text", props: { x, y, text: `Note ${i}\nsecond line`, fill: "#ffffff", fontSize: 40 }, createdAt });
  }
  return records;
}

/** Twenty each of redactions (pixelated), highlights and numbered steps over the capture. */
function sixtyPainted() {
  const records = [];
  const createdAt = "2026-01-05T10:00:00.000Z";
  for (let i = 0; i < 20; i++) {
    const x = 40 + (i % 5) * 560;
    const y = 40 + Math.floor(i / 5) * 440;
    records.push({ id: `ann_1767600000000_r${i}`, type: "redact", props: { x, y, width: 300, height: 120, mode: "pixelate" }, createdAt });
    records.push({ id: `ann_1767600000000_h${i}`, type: "highlight", props: { x, y: y + 160, width: 400, height: 60, fill: "#ffeb3b" }, createdAt });
    records.push({ id: `ann_1767600000000_s${i}`, type: "step", props: { x: x + 460, y: y + 60, radius: 28, fill: "#ff0000" }, createdAt });
  }
  return records;
}

/**
 * The painted kinds against the bare export of the same scene (the capture alone at its own size),
 * one page call per run: on a busy machine a whole series would outlast the driver's 30 s limit. The
 * first run finds no redaction blocks cached; the later ones reuse them, as a second export does.
 */
async function measureToolsExport(app) {
  await openEditor(app, { width: WIDTH, height: HEIGHT, annotations: sixtyPainted(), seed: 5 });
  const painted = [];
  const bare = [];
  let annotations = 0;
  for (let i = 0; i < EXPORT_RUNS; i++) {
    const run = await app.driver.execute(
      `const editor = window.quorvixEditor;
      let t0 = performance.now();
      const exported = await editor.scene.exportComposite();
      const painted = performance.now() - t0;
      t0 = performance.now();
      const png = await editor.scene.exportBackground();
      const bare = performance.now() - t0;
      if (!(png?.length > 0)) throw new Error("the bare export failed");
      return { painted, bare, annotations: exported.document.length };`,
    );
    painted.push(run.painted);
    bare.push(run.bare);
    annotations = run.annotations;
  }
  return { painted, bare, annotations };
}

async function measureOpen(app) {
  await openEditor(app, { width: WIDTH, height: HEIGHT, seed: 5 });
  return app.driver.execute(`${PAINT_CAPTURE}
    const asked = performance.getEntriesByName("pending-capture-asked");
    const shown = performance.getEntriesByName("capture-shown")[0];
    const lastAsk = asked.filter((m) => m.startTime <= shown.startTime).pop();
    const at = (name) => performance.getEntriesByName(name)[0].startTime;
    const received = at("pending-capture-received");
    const loaded = at("capture-image-loaded");
    // Baseline: the same PNG decoded into an image element.
    const bytes = await paintCapture(${WIDTH}, ${HEIGHT}, 5);
    const url = URL.createObjectURL(new Blob([bytes], { type: "image/png" }));
    const t0 = performance.now();
    const img = new Image();
    img.src = url;
    await img.decode();
    const decode = performance.now() - t0;
    URL.revokeObjectURL(url);
    return {
      open: shown.startTime - lastAsk.startTime,
      transfer: received - lastAsk.startTime,
      load: loaded - received,
      build: shown.startTime - loaded,
      decode,
      pngBytes: bytes.length,
    };`);
}

/** One page call per run, like the painted kinds below. */
async function measureExport(app) {
  await openEditor(app, { width: WIDTH, height: HEIGHT, annotations: fiftyAnnotations(), seed: 5 });
  const composite = [];
  const baseline = [];
  let last = null;
  for (let i = 0; i < EXPORT_RUNS; i++) {
    last = await app.driver.execute(`${PAINT_CAPTURE}
      const editor = window.quorvixEditor;
      if (!window.__benchImage) {
        const bytes = await paintCapture(${WIDTH}, ${HEIGHT}, 5);
        const img = new Image();
        img.src = URL.createObjectURL(new Blob([bytes], { type: "image/png" }));
        await img.decode();
        window.__benchImage = img;
      }
      let t0 = performance.now();
      const exported = await editor.scene.exportComposite();
      const composite = performance.now() - t0;
      t0 = performance.now();
      const canvas = document.createElement("canvas");
      canvas.width = ${WIDTH};
      canvas.height = ${HEIGHT};
      canvas.getContext("2d").drawImage(window.__benchImage, 0, 0);
      const url = canvas.toDataURL("image/png");
      const baseline = performance.now() - t0;
      if (!url.startsWith("data:image/png")) throw new Error("the baseline encode failed");
      return { composite, baseline, annotations: exported.document.length };`);
    composite.push(last.composite);
    baseline.push(last.baseline);
  }
  // Late exports as they are asked for (the first series), and with the pointer come onto the Copy
  // button 250 ms before, as it comes before a click (the second: the page starts the decode then).
  const late = [];
  const hovered = [];
  for (const [series, hoverMs] of [
    [late, 0],
    [hovered, 250],
  ]) {
    for (let i = 0; i < LATE_EXPORT_RUNS; i++) {
      series.push(
        await app.driver.execute(
          `const [after, hover] = arguments;
          await new Promise((resolve) => setTimeout(resolve, after));
          if (hover > 0) {
            document.getElementById("btn-copy").dispatchEvent(new PointerEvent("pointerenter"));
            await new Promise((resolve) => setTimeout(resolve, hover));
          }
          const t0 = performance.now();
          await window.quorvixEditor.scene.exportComposite();
          return performance.now() - t0;`,
          [LATE_AFTER_MS, hoverMs],
        ),
      );
    }
  }
  return { composite, baseline, late, hovered, annotations: last.annotations };
}

/** The three measurements of one program, started with `env`, as lines of the report. */
async function measureProgram(desktop, env) {
  const app = await launchAtToolbar(desktop, env);
  try {
    const opens = [];
    for (let i = 0; i < OPEN_RUNS; i++) opens.push(await measureOpen(app));
    const exported = await measureExport(app);
    const tools = await measureToolsExport(app);

    const open = median(opens.map((o) => o.open));
    const decode = median(opens.map((o) => o.decode));
    const composite = median(exported.composite);
    const encode = median(exported.baseline);
    const ms = (v) => `${v.toFixed(1)} ms`;
    return [
      `  open, pending slot to scene shown (${OPEN_RUNS} runs): ${ms(open)} (PNG of ${(opens[0].pngBytes / 1024).toFixed(0)} KiB)`,
      `    of which: bytes over the bridge ${ms(median(opens.map((o) => o.transfer)))}, image load ${ms(median(opens.map((o) => o.load)))}, scene build ${ms(median(opens.map((o) => o.build)))}`,
      `    baseline, decode the same PNG into an image element: ${ms(decode)}  -> ${(open / decode).toFixed(2)} x baseline`,
      `  export composite with ${exported.annotations} annotations (${EXPORT_RUNS} runs): ${ms(composite)} (first: ${ms(exported.composite[0])}; ${LATE_EXPORT_RUNS} more, each ${LATE_AFTER_MS / 1000} s after the one before: ${ms(median(exported.late))}, with the pointer on Copy 250 ms before: ${ms(median(exported.hovered))})`,
      `    baseline, encode the bare capture from a canvas as PNG: ${ms(encode)}  -> ${(composite / encode).toFixed(2)} x baseline`,
      `  export with ${tools.annotations} redactions, highlights and steps (${EXPORT_RUNS} runs): ${ms(median(tools.painted))} (first, nothing cached: ${ms(tools.painted[0])})`,
      `    baseline, the bare export of the same scene: ${ms(median(tools.bare))}  -> ${(median(tools.painted) / median(tools.bare)).toFixed(2)} x baseline (goal 1.5)`,
    ];
  } finally {
    await app.stop();
  }
}

// The program as it draws its editors (without the OpenGL compositor), and, in the same run, with
// every page drawn by WebKit's default policy: what the editor's drawing path costs or saves.
const desktop = await new Desktop().start();
try {
  const lines = [`Editor benchmarks, ${WIDTH} × ${HEIGHT} capture, medians`];
  for (const [name, env] of [
    ["editors as the program draws them", {}],
    ["every page drawn by WebKit's default policy", { QUORVIX_HARDWARE_ACCELERATION: "default" }],
  ]) {
    lines.push(`${name}:`, ...(await measureProgram(desktop, env)));
  }
  console.log(lines.join("\n"));
} finally {
  await desktop.stop();
}
