// The upload worker killed at random moments: 20 captures queued, the program started and killed
// with SIGKILL during its worker passes again and again (the toolbar runs a pass as it starts),
// while the fake service answers each upload a little later than it stores it. After a last, quiet
// start every capture must be on the service exactly once and linked to that media, and the
// database must be sound.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { createHash } from "node:crypto";
import { join } from "node:path";
import { App, makeHome } from "./harness/app.mjs";
import { Desktop, sleep } from "./harness/desktop.mjs";
import { command, settingsFor } from "./harness/cloud_app.mjs";
import { png } from "./harness/png.mjs";
import { startFakeCloud } from "../fake-cloud/server.mjs";

const TOKEN = "qvx_e2e_crash";
const CAPTURES = 20;
const PASSES = 50;
/**
 * The starts that are killed run only what a pass needs, so that all 50 fit in a couple of minutes
 * on a busy machine: the toolbar's page, which runs the worker, without the hidden windows kept
 * ready for captures (web processes of their own) and drawn without the GPU path (software GL costs
 * a start a fifth of its processor time here).
 */
const PASS_ENV = { QUORVIX_SPARE_WINDOWS: "off", QUORVIX_HARDWARE_ACCELERATION: "never" };

let desktop;
let cloud;
let home;

before(async () => {
  desktop = await new Desktop().start();
  cloud = await startFakeCloud({ tokens: [TOKEN] });
  home = makeHome(desktop, { settings: settingsFor(cloud.url) });
});

after(async () => {
  await cloud?.close();
  await desktop?.stop();
});

/** Runs SQL on the program's database with the sqlite3 shell and answers the rows as arrays. */
function query(sql) {
  const out = execFileSync("sqlite3", ["-json", "-cmd", ".timeout 5000", join(home.dataDir, "captures.db"), sql])
    .toString()
    .trim();
  return out === "" ? [] : JSON.parse(out).map((row) => Object.values(row));
}

/** Random in [low, high). */
const between = (low, high) => low + Math.random() * (high - low);

describe("a worker killed at random moments", () => {
  it("ends with every capture uploaded exactly once and linked, and a sound database", async () => {
    // The queue, filled by a program that is signed out and so sends nothing.
    const setup = await App.launch(desktop, { home });
    await setup.switchToPage("toolbar.html");
    await setup.waitForPageReady();
    const checksums = new Map();
    for (let i = 0; i < CAPTURES; i++) {
      const bytes = png(4, 4, 1000 + i);
      const record = await command(setup, "create_capture_from_bytes", { pngBytes: [...bytes], width: 4, height: 4, annotationsJson: null });
      await command(setup, "queue_upload", { id: record.id, filepath: record.filepath, filename: `crash-${i}.png` });
      checksums.set(record.id, createHash("sha256").update(bytes).digest("hex"));
    }
    await command(setup, "store_token", { token: TOKEN });
    await setup.stop();

    // Uploads are stored at once and answered 0.2–1.5 s later, so that kills fall between the
    // service storing a file and the program hearing of it, as well as everywhere else, and the
    // captures last most of the passes rather than the first few.
    cloud.script("POST", "/api/media/upload", { late: true, delayMs: () => between(200, 1500) }, { times: Infinity });
    const started = Date.now();
    for (let pass = 0; pass < PASSES; pass++) {
      const seen = cloud.requests.length;
      const app = await App.launch(desktop, { home, driver: false, env: PASS_ENV });
      try {
        // The toolbar page checks the service's version as it loads and starts its pass at the
        // same moment; kill somewhere inside that pass.
        await desktop.waitFor(() => cloud.requests.length > seen, "the toolbar page to reach the service", 8000).catch(() => undefined);
        await sleep(between(0, 1200));
      } finally {
        app.child.kill("SIGKILL");
        await app.exited;
      }
    }
    const loopSeconds = (Date.now() - started) / 1000;

    // A last start, left alone until the queue is empty.
    const last = await App.launch(desktop, { home, driver: false });
    try {
      await desktop.waitFor(() => query("SELECT count(*) FROM pending_uploads")[0][0] === 0, "the queue to empty", 60000);
    } finally {
      await last.stop();
    }

    assert.deepEqual(query("PRAGMA integrity_check"), [["ok"]]);
    const media = cloud.mediaPerChecksum();
    const linked = new Map(query("SELECT id, uploaded_media_id FROM captures"));
    for (const [id, checksum] of checksums) {
      assert.equal(media.get(checksum), 1, `capture ${id} is on the service once`);
      const mediaId = cloud.media.find((item) => item.sha256 === checksum).id;
      assert.equal(linked.get(id), mediaId, `capture ${id} is linked to its media`);
    }
    assert.equal(cloud.media.length, CAPTURES);
    console.log(
      `# ${PASSES} killed passes in ${loopSeconds.toFixed(0)} s, ${cloud.requestsTo("POST", "/api/media/upload").length} upload requests, ${cloud.requestsTo("GET", /^\/api\/media\?sha256=/).length} look-ups`,
    );
  });
});
