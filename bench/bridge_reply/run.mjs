// Times a byte-array command as a page sees it, from the call to the Uint8Array in hand, in the
// real program's WebKit: the reply as a JSON array of integers decoded by the page's codec, against
// the raw reply the page wrappers ask for. Both in the same run, on the same file. read_file_bytes
// still writes the JSON text of its bytes, which the core turns back into bytes for a raw reply;
// get_pending_capture hands its bytes over as they are.
// Usage: node bench/bridge_reply/run.mjs [BUILD_DIR] [SIZE_IN_BYTES]
import { randomBytes } from "node:crypto";
import { writeFileSync } from "node:fs";
import { join, resolve } from "node:path";

if (process.argv[2]) process.env.QV_BUILD_DIR = resolve(process.argv[2]);
const size = Number(process.argv[3] ?? 3 * 1000 * 1000);
const RUNS = 9;

const { Desktop } = await import("../../tests/e2e/harness/desktop.mjs");
const { App } = await import("../../tests/e2e/harness/app.mjs");
const { loadPageModules } = await import("../../tests/e2e/harness/page_modules.mjs");

// Compressed image data looks random, and random bytes are the JSON form's worst case (mostly three
// digits and a comma a byte).
const png = randomBytes(size);
Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]).copy(png);

// Runs inside the page: `ipc` and `bytes` are the pages' own modules.
const pageScript = `
const [filepath, expectedSum, runs, done] = arguments;
const sum = (b) => { let s = b.length; for (let i = 0; i < b.length; i += 97) s = (s * 31 + b[i]) >>> 0; return s; };
const median = (v) => { const s = [...v].sort((a, b) => a - b); const m = s.length >> 1; return s.length % 2 ? s[m] : (s[m - 1] + s[m]) / 2; };

// What invokeBytes did before raw replies: the JSON text of the array, decoded from the reply bytes.
async function asJson(command, args) {
  const r = await fetch(location.origin + "/ipc/" + command, { method: "POST", headers: { "Content-Type": "application/json" }, body: JSON.stringify(args) });
  return bytes.decodeByteArray(new Uint8Array(await r.arrayBuffer()));
}
const asRaw = (command, args) => ipc.invokeBytes(command, args);

async function time(label, prepare, call) {
  const times = [];
  for (let k = 0; k <= runs; k++) {
    await prepare();
    // Let whatever the preparation left behind (a 10 MB request, its garbage) settle first.
    await new Promise((r) => setTimeout(r, 100));
    const start = performance.now();
    const got = await call();
    const ms = performance.now() - start;
    if (!got || sum(got) !== expectedSum) throw label + ": wrong bytes";
    if (k > 0) times.push(ms);
  }
  return { label, median: median(times), best: Math.min(...times) };
}

const content = await asJson("read_file_bytes", { filepath });
const nothing = async () => {};
const pend = () => ipc.invoke("set_pending_capture", { data: content });
const rows = [
  await time("read_file_bytes, JSON reply", nothing, () => asJson("read_file_bytes", { filepath })),
  await time("read_file_bytes, raw reply", nothing, () => asRaw("read_file_bytes", { filepath })),
  await time("get_pending_capture, JSON reply", pend, () => asJson("get_pending_capture", {})),
  await time("get_pending_capture, raw reply", pend, () => asRaw("get_pending_capture", {})),
];
done(rows);`;

function checksum(b) {
  let s = b.length;
  for (let i = 0; i < b.length; i += 97) s = (s * 31 + b[i]) >>> 0;
  return s;
}

const desktop = await new Desktop({ keyring: false }).start();
const app = await App.launch(desktop);
try {
  const filepath = join(app.home.home, "bench.png");
  writeFileSync(filepath, png);
  await app.switchToPage("toolbar.html");
  await app.waitForPageReady();
  await loadPageModules(app.driver, { ipc: "shared/ipc.ts", bytes: "shared/bytes.ts" });
  // The whole run is one script; on a loaded machine it outlasts WebDriver's 30 s default.
  await app.driver.request("POST", "/timeouts", { script: 600000 });
  const rows = await app.driver.request("POST", "/execute/async", { script: pageScript, args: [filepath, checksum(png), RUNS] }, 600000);
  console.log(`byte-array replies of ${size} bytes, the whole call in the page, median of ${RUNS} runs after one untimed`);
  for (const row of rows) {
    console.log(`${row.label.padEnd(34)} ${row.median.toFixed(1).padStart(7)} ms   (best ${row.best.toFixed(1)} ms)`);
  }
  const ratio = (a, b) => `${(rows[a].median / rows[b].median).toFixed(1)}x`;
  console.log(`raw over JSON: read_file_bytes ${ratio(0, 1)}, get_pending_capture ${ratio(2, 3)}`);
} finally {
  await app.stop();
  await desktop.stop();
}
