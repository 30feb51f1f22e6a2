// Sync benchmark in the real program: 200 queued captures of 1 MiB each sent by the upload worker
// (one pass in the toolbar page) to the fake cloud service on loopback. Prints captures per second
// and uploads per capture (every capture must reach the service exactly once), beside a plain curl
// loop that uploads the same files to the same service in the same run.
// Usage: node bench/sync/run.mjs [BUILD_DIR]   (default: build)
import { execFile } from "node:child_process";
import { promisify } from "node:util";
import { randomBytes } from "node:crypto";
import { mkdirSync, writeFileSync } from "node:fs";
import { join, resolve } from "node:path";

if (process.argv[2]) process.env.QV_BUILD_DIR = resolve(process.argv[2]);
const { Desktop, sleep } = await import("../../tests/e2e/harness/desktop.mjs");
const { command, launchWithCloud, loadCloudModules } = await import("../../tests/e2e/harness/cloud_app.mjs");
const { startFakeCloud } = await import("../../tests/fake-cloud/server.mjs");

const CAPTURES = 200;
const FILE_BYTES = 1024 * 1024;
const TOKEN = "qvx_bench_sync";

/** Distinct files (so that each has its own checksum), in the test home. */
function writeFiles(folder) {
  mkdirSync(folder, { recursive: true });
  const files = [];
  for (let i = 0; i < CAPTURES; i++) {
    const filepath = join(folder, `capture-${i}.png`);
    writeFileSync(filepath, randomBytes(FILE_BYTES));
    files.push(filepath);
  }
  return files;
}

function perCaptureCounts(cloud, uploadsSince) {
  const counts = new Map();
  for (const request of cloud.requestsTo("POST", "/api/media/upload").slice(uploadsSince)) {
    const file = request.parts?.find((part) => part.name === "file");
    if (file) counts.set(file.sha256, (counts.get(file.sha256) ?? 0) + 1);
  }
  const values = [...counts.values()];
  return { distinct: counts.size, min: Math.min(...values), max: Math.max(...values), total: values.reduce((a, b) => a + b, 0) };
}

const desktop = await new Desktop().start();
const cloud = await startFakeCloud({ tokens: [TOKEN] });
let app;
try {
  let home;
  ({ app, home } = await launchWithCloud(desktop, cloud));
  const files = writeFiles(join(home.home, "bench-captures"));
  // Signed out while the queue fills, so that no pass starts early.
  await command(app, "clear_token");
  // Recorded and queued from the page, a batch per script: one driver round trip per command
  // would take longer than the run it prepares.
  const now = Date.now();
  const BATCH = 20;
  for (let first = 0; first < files.length; first += BATCH) {
    const batch = files.slice(first, first + BATCH).map((filepath, j) => {
      const i = first + j;
      return {
        record: {
          id: `bench-${i}`,
          filepath,
          thumbnail_path: null,
          width: 512,
          height: 512,
          created_at: new Date(now - i).toISOString(),
          uploaded_media_id: null,
          annotations_json: null,
        },
        filename: `capture-${i}.png`,
      };
    });
    await app.driver.execute(
      `const call = async (name, args) => {
         const r = await fetch(location.origin + "/ipc/" + name, { method: "POST", headers: { "Content-Type": "application/json" }, body: JSON.stringify(args) });
         if (r.status !== 200) throw new Error(name + ": " + (await r.text()));
       };
       for (const { record, filename } of arguments[0]) {
         await call("add_capture_record", { record });
         await call("queue_upload", { id: record.id, filepath: record.filepath, filename });
       }
       return true;`,
      [batch],
    );
  }
  await loadCloudModules(app, cloud, ["worker"]);
  await command(app, "store_token", { token: TOKEN });
  cloud.reset();

  // The worker: one pass over the whole queue. The driver's scripts end after 30 s, so the pass is
  // started, and its end read, separately.
  // The page's commands are timed by name on the way, so the run also tells where the pass spends
  // its time; what is left is the uploads themselves.
  await app.driver.execute(
    `const steps = {};
     const fetchOfPage = window.fetch;
     window.fetch = async (input, init) => {
       const name = String(input?.url ?? input).match(/\\/ipc\\/([a-z_]+)/)?.[1];
       const start = performance.now();
       try {
         return await fetchOfPage(input, init);
       } finally {
         if (name) steps[name] = (steps[name] ?? 0) + performance.now() - start;
       }
     };
     window.__sync = { start: performance.now(), steps };
     worker.triggerUploadSync().then(() => (window.__sync.end = performance.now()));
     return true`,
  );
  let timing = null;
  let reported = Date.now();
  while (timing === null) {
    await sleep(200);
    timing = await app.driver.execute("return window.__sync.end === undefined ? null : window.__sync.end - window.__sync.start");
    if (Date.now() - reported > 10_000) {
      reported = Date.now();
      console.error(`  (${cloud.requestsTo("POST", "/api/media/upload").length} of ${CAPTURES} sent so far)`);
    }
  }
  const steps = await app.driver.execute("return window.__sync.steps");
  const queueLeft = (await command(app, "get_pending_uploads")).length;
  const worker = perCaptureCounts(cloud, 0);
  const media = cloud.mediaPerChecksum();
  const linked = (await command(app, "get_recent_captures", { limit: CAPTURES })).filter((r) => r.uploaded_media_id !== null).length;

  // The baseline: the same files, one curl after the other, to the same service. The service runs in
  // this process, so each curl is awaited, never waited for in a way that would stop it answering.
  const curlSince = cloud.requestsTo("POST", "/api/media/upload").length;
  const curlStart = performance.now();
  for (const [i, filepath] of files.entries()) {
    await promisify(execFile)("curl", [
      "-sS",
      "-o",
      "/dev/null",
      "-f",
      "-H",
      `Authorization: Bearer ${TOKEN}`,
      "-F",
      `file=@${filepath};type=image/png;filename=capture-${i}.png`,
      `${cloud.url}/api/media/upload`,
    ]);
  }
  const curlMs = performance.now() - curlStart;
  const curl = perCaptureCounts(cloud, curlSince);

  const rate = (ms) => (CAPTURES / (ms / 1000)).toFixed(1);
  console.log(
    [
      `Upload sync, ${CAPTURES} queued captures of ${FILE_BYTES / 1048576} MiB to the fake service on loopback`,
      `worker pass: ${(timing / 1000).toFixed(2)} s, ${rate(timing)} captures/s; uploads per capture: min ${worker.min}, max ${worker.max} (${worker.total} uploads of ${worker.distinct} captures); media per capture on the service: max ${Math.max(...media.values())}; ${linked} linked, ${queueLeft} left in the queue`,
      `  worker's commands, ms per capture: ${Object.entries(steps)
        .map(([name, ms]) => `${name} ${(ms / CAPTURES).toFixed(1)}`)
        .join(", ")}; the rest (the uploads, the page's own work): ${((timing - Object.values(steps).reduce((a, b) => a + b, 0)) / CAPTURES).toFixed(1)}`,
      `  baseline, plain curl loop of the same files: ${(curlMs / 1000).toFixed(2)} s, ${rate(curlMs)} captures/s (uploads per capture: max ${curl.max})  -> worker takes ${(timing / curlMs).toFixed(2)} x baseline`,
    ].join("\n"),
  );
  if (worker.max !== 1 || worker.min !== 1 || worker.distinct !== CAPTURES || queueLeft !== 0) {
    console.log("(the worker did not send every capture exactly once)");
    process.exitCode = 1;
  }
} finally {
  await app?.stop();
  await cloud.close();
  await desktop.stop();
}
