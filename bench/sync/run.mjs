// Sync benchmark in the real program: 200 queued captures of 1 MiB each sent by the upload worker
// (one pass in the toolbar page) to the fake cloud service on loopback. Prints captures per second
// and uploads per capture (every capture must reach the service exactly once), beside a plain curl
// loop that uploads the same files to the same service in the same run.
// Usage: node bench/sync/run.mjs [BUILD_DIR]   (default: build)
import { execFileSync } from "node:child_process";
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
  const now = Date.now();
  for (const [i, filepath] of files.entries()) {
    const record = { id: `bench-${i}`, filepath, thumbnail_path: null, width: 512, height: 512, created_at: new Date(now - i).toISOString(), uploaded_media_id: null, annotations_json: null };
    await command(app, "add_capture_record", { record });
    await command(app, "queue_upload", { id: record.id, filepath, filename: `capture-${i}.png` });
  }
  await loadCloudModules(app, cloud, ["worker"]);
  await command(app, "store_token", { token: TOKEN });
  cloud.reset();

  // The worker: one pass over the whole queue. The driver's scripts end after 30 s, so the pass is
  // started, and its end read, separately.
  await app.driver.execute(
    "window.__sync = { start: performance.now() }; worker.triggerUploadSync().then(() => (window.__sync.end = performance.now())); return true",
  );
  let timing = null;
  while (timing === null) {
    await sleep(200);
    timing = await app.driver.execute("return window.__sync.end === undefined ? null : window.__sync.end - window.__sync.start");
  }
  const queueLeft = (await command(app, "get_pending_uploads")).length;
  const worker = perCaptureCounts(cloud, 0);
  const media = cloud.mediaPerChecksum();
  const linked = (await command(app, "get_recent_captures", { limit: CAPTURES })).filter((r) => r.uploaded_media_id !== null).length;

  // The baseline: the same files, one curl after the other, to the same service.
  const curlSince = cloud.requestsTo("POST", "/api/media/upload").length;
  const curlStart = performance.now();
  for (const [i, filepath] of files.entries()) {
    execFileSync("curl", [
      "-sS", "-o", "/dev/null", "-f",
      "-H", `Authorization: Bearer ${TOKEN}`,
      "-F", `file=@${filepath};type=image/png;filename=capture-${i}.png`,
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
