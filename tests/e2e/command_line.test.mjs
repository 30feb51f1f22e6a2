// The command line, for real: captures asked of the running program (or of one it starts), PNGs
// written without any window, image files opened in the editor, and the single-instance channel
// holding up against garbage, other users, trickling clients and a hung first instance.
import { after, afterEach, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { chmodSync, existsSync, mkdtempSync, readFileSync, statSync, writeFileSync } from "node:fs";
import { connect } from "node:net";
import { dirname, join } from "node:path";
import { Desktop, sleep } from "./harness/desktop.mjs";
import { App, binary, makeHome, runOnce } from "./harness/app.mjs";
import { png } from "./harness/png.mjs";
import { atToolbar, call, compareWithPattern, openBackdrop } from "./capture_support.mjs";

let desktop;
before(async () => {
  desktop = await new Desktop({ keyring: false }).start();
});
after(async () => {
  await desktop?.stop();
});

const apps = [];
afterEach(async () => {
  while (apps.length > 0) await apps.pop().stop();
});

async function launch(options = {}) {
  const app = await App.launch(desktop, options);
  apps.push(app);
  await atToolbar(app);
  return app;
}

async function windowLabels(app) {
  await atToolbar(app);
  return call(app, "/shell/window_list");
}

/** Waits until `count` editor windows show an image; answers their records and shown sizes. */
async function editorsShowing(app, count) {
  let found = [];
  await desktop.waitFor(
    async () => {
      found = [];
      for (const handle of await app.driver.handles()) {
        await app.driver.switchTo(handle);
        if (!(await app.driver.currentUrl()).includes("/index.html")) continue;
        const state = await app.driver.execute(`const image = window.quorvixEditor?.scene?.shownCapture?.();
        if (!(image?.width > 0)) return null;
        return { captureId: window.quorvixEditor.captureId, record: window.quorvixEditor.record, shown: { width: image.width, height: image.height } };`);
        if (state) found.push(state);
      }
      return found.length >= count;
    },
    `${count} editors showing their images`,
    45000,
  );
  return found;
}

/** The one editor window, once it shows its image. */
async function editorShowing(app) {
  const [editor] = await editorsShowing(app, 1);
  return editor;
}

/** Width and height from a PNG's header; throws when the bytes are no PNG. */
function pngSize(bytes) {
  assert.deepEqual([...bytes.subarray(0, 8)], [137, 80, 78, 71, 13, 10, 26, 10], "a PNG signature");
  assert.equal(bytes.subarray(12, 16).toString("latin1"), "IHDR");
  return { width: bytes.readUInt32BE(16), height: bytes.readUInt32BE(20) };
}

/** Sends raw bytes on the program's instance socket and answers what comes back. */
function talk(home, chunks, { gapMs = 0, socketPath = join(home.env.XDG_RUNTIME_DIR, "quorvix-vidirir.sock") } = {}) {
  return new Promise((resolveTalk, reject) => {
    const socket = connect(socketPath);
    let answer = "";
    socket.on("data", (data) => (answer += data));
    socket.on("error", (error) => (error.code === "EPIPE" || error.code === "ECONNRESET" ? null : reject(error)));
    socket.on("close", () => resolveTalk(answer));
    socket.on("connect", async () => {
      for (const chunk of chunks) {
        if (socket.destroyed || answer) break;
        socket.write(chunk);
        if (gapMs) await sleep(gapMs);
      }
      if (!socket.destroyed && !answer) socket.end();
    });
  });
}

describe("capture KIND: through the running program, as the tray asks", () => {
  it("capture full opens the editor on a full-screen capture recorded in the history, and exits 0", async () => {
    const app = await launch();
    const asked = await runOnce(desktop, app.home, ["capture", "full"]);
    assert.equal(asked.code, 0, asked.stderr);
    assert.equal(asked.stderr, "");
    const editor = await editorShowing(app);
    assert.deepEqual(editor.shown, { width: desktop.width, height: desktop.height });
    assert.equal(editor.record.id, editor.captureId);
    assert.ok(existsSync(editor.record.filepath));
  });

  it("capture region opens the region overlay; capture window takes the active window", async () => {
    const app = await launch();
    assert.equal((await runOnce(desktop, app.home, ["capture", "region"])).code, 0);
    await desktop.waitFor(async () => (await windowLabels(app)).includes("overlay"), "the region overlay");
    await call(app, "/shell/window_close", { label: "overlay" });

    // A window of another program to take: xmessage stands in for any titled window.
    const other = spawn("xmessage", ["-geometry", "300x120+100+100", "Other program"], { env: desktop.env, stdio: "ignore" });
    try {
      await desktop.waitFor(() => desktop.visibleWindows("xmessage").length === 1, "another program's window");
      assert.equal((await runOnce(desktop, app.home, ["capture", "window"])).code, 0);
      const editor = await editorShowing(app);
      assert.ok(editor.shown.width < desktop.width && editor.shown.height < desktop.height, JSON.stringify(editor.shown));
    } finally {
      other.kill();
    }
  });

  it("--delay waits before the capture starts; the command does not wait for it", async () => {
    const app = await launch();
    const asked = Date.now();
    assert.equal((await runOnce(desktop, app.home, ["capture", "full", "--delay", "4"])).code, 0);
    assert.ok(!(await windowLabels(app)).some((label) => label.startsWith("editor-")), "no editor when the command has returned");
    await editorShowing(app);
    assert.ok(Date.now() - asked >= 4000, "the capture came after the delay");
  });

  it("starts the program when none runs, and captures once its toolbar listens", async () => {
    const app = await launch({ args: ["capture", "full"] });
    const editor = await editorShowing(app);
    assert.deepEqual(editor.shown, { width: desktop.width, height: desktop.height });
  });

  it("a wrong command line is refused with a one-line reason and status 2, without reaching the program", async () => {
    const home = makeHome(desktop);
    for (const args of [["capture"], ["capture", "screen"], ["capture", "region", "--output", "a.png"], ["capture", "full", "--delay", "soon"]]) {
      const run = await runOnce(desktop, home, args);
      assert.equal(run.code, 2, args.join(" "));
      assert.match(run.stderr, /^quorvix-vidirir: [^\n]+\n\nUsage:/);
    }
    assert.ok(!existsSync(join(home.env.XDG_RUNTIME_DIR, "quorvix-vidirir.sock")), "no program was started");
  });
});

describe("capture KIND --output: a PNG without any window", () => {
  it("--output - writes the whole screen to standard output, with no program running or started", async () => {
    const home = makeHome(desktop);
    const run = await runOnce(desktop, home, ["capture", "full", "--output", "-"], { bytes: true, timeoutMs: 20000 });
    assert.equal(run.code, 0, run.stderr);
    assert.deepEqual(pngSize(run.stdout), { width: desktop.width, height: desktop.height });
    assert.ok(!existsSync(join(home.env.XDG_RUNTIME_DIR, "quorvix-vidirir.sock")), "no program was started");
    assert.deepEqual(desktop.visibleWindows("Quorvix"), []);
  });

  it("region --geometry writes exactly that rectangle of the screen, also while the program runs", async () => {
    const app = await launch();
    await openBackdrop(app, desktop, "pattern");
    const folder = mkdtempSync(join(desktop.root, "out-"));
    const file = join(folder, "region.png");
    let compared = null;
    // The backdrop's page may still be painting its pattern: take the region until it shows.
    await desktop
      .waitFor(
        async () => {
          const run = await runOnce(desktop, app.home, ["capture", "region", "--output", file, "--geometry", "300x200+700+500"]);
          assert.equal(run.code, 0, run.stderr);
          assert.deepEqual(pngSize(readFileSync(file)), { width: 300, height: 200 });
          await app.switchToPage("settings.html");
          compared = await compareWithPattern(app, file, { x: 700, y: 500 });
          return compared.differing === 0;
        },
        "the region to show the backdrop",
        20000,
      )
      .catch(() => {});
    assert.equal(compared?.differing, 0, JSON.stringify(compared?.first));
    assert.ok(!(await windowLabels(app)).some((label) => label.startsWith("editor-")), "the running program opened nothing");
  });

  it("fails with a one-line reason and leaves no file when it cannot capture or write", async () => {
    const home = makeHome(desktop);
    const folder = mkdtempSync(join(desktop.root, "out-"));
    const noDisplay = await new Promise((resolveRun) => {
      const child = spawn(binary, ["capture", "full", "--output", join(folder, "a.png")], {
        env: { ...desktop.env, ...home.env, DISPLAY: ":9999" },
        stdio: ["ignore", "pipe", "pipe"],
      });
      let stderr = "";
      child.stderr.on("data", (chunk) => (stderr += chunk));
      child.on("exit", (code) => resolveRun({ code, stderr }));
    });
    assert.equal(noDisplay.code, 1);
    assert.match(noDisplay.stderr, /quorvix-vidirir: screencapture exited with non-zero status\n$/);
    assert.ok(!existsSync(join(folder, "a.png")));

    const unwritable = await runOnce(desktop, home, ["capture", "full", "--output", join(folder, "no", "a.png")]);
    assert.equal(unwritable.code, 1);
    assert.equal(unwritable.stderr, `quorvix-vidirir: cannot create ${join(folder, "no", "a.png")}: No such file or directory\n`);
  });
});

describe("open FILE…", () => {
  function imageFile(name, width, height) {
    const folder = mkdtempSync(join(desktop.root, "images-"));
    const path = join(folder, name);
    writeFileSync(path, png(width, height, 7));
    return path;
  }

  it("opens each file in an editor of its own and records it as an import", async () => {
    const app = await launch();
    const first = imageFile("first.png", 120, 80);
    const second = imageFile("second.png", 64, 48);
    // One relative to the start's working folder, one absolute.
    const run = await new Promise((resolveRun) => {
      const child = spawn(binary, ["open", "first.png", second], { cwd: dirname(first), env: { ...desktop.env, ...app.home.env }, stdio: ["ignore", "pipe", "pipe"] });
      let stderr = "";
      child.stderr.on("data", (chunk) => (stderr += chunk));
      child.on("exit", (code) => resolveRun({ code, stderr }));
    });
    assert.equal(run.code, 0, run.stderr);
    const shown = await editorsShowing(app, 2);
    assert.deepEqual((await windowLabels(app)).filter((label) => label.startsWith("editor-")).sort(), ["editor-1", "editor-2"]);
    const byPath = Object.fromEntries(shown.map((editor) => [editor.record.filepath, editor]));
    assert.ok(byPath[first] && byPath[second], JSON.stringify(shown.map((editor) => [editor.record?.filepath, editor.shown])));
    assert.deepEqual(byPath[first].shown, { width: 120, height: 80 });
    assert.deepEqual(byPath[second].shown, { width: 64, height: 48 });
    for (const editor of shown) {
      assert.match(editor.record.id, /^upload-[0-9a-f-]{36}-\d+-[01]$/);
      assert.equal(editor.record.annotations_json, null);
    }
    assert.deepEqual([byPath[first].record.width, byPath[first].record.height], [120, 80]);
    await atToolbar(app);
    const history = await call(app, "/ipc/get_recent_captures", { limit: 10 });
    assert.deepEqual(history.map((record) => record.filepath).sort(), [first, second].sort());
  });

  it("starts the program when none runs, also for a file: address as a file manager hands it over", async () => {
    const file = imageFile("shot with space.png", 90, 70);
    const app = await launch({ args: [`file://${encodeURI(file)}`] });
    const editor = await editorShowing(app);
    assert.equal(editor.record.filepath, file);
    assert.deepEqual(editor.shown, { width: 90, height: 70 });
  });

  it("refuses what is no image, naming it, and opens nothing of the request", async () => {
    const app = await launch();
    const good = imageFile("good.png", 10, 10);
    const text = join(dirname(good), "notes.txt");
    writeFileSync(text, "not an image");
    for (const [args, reason] of [
      [["open", good, text], `${text} is not an image (PNG, JPEG, GIF, WebP or BMP)`],
      [["open", join(dirname(good), "gone.png")], `cannot open ${join(dirname(good), "gone.png")}: No such file or directory`],
      [["open", dirname(good)], `${dirname(good)} is not a regular file`],
    ]) {
      const run = await runOnce(desktop, app.home, args);
      assert.equal(run.code, 1);
      assert.equal(run.stderr, `quorvix-vidirir: ${reason}\n`);
    }
    await sleep(500);
    assert.ok(!(await windowLabels(app)).some((label) => label.startsWith("editor-")));
  });

  it("a first start given a file that is no image says why and starts nothing", async () => {
    const home = makeHome(desktop);
    const run = await runOnce(desktop, home, ["open", "/etc/hostname"]);
    assert.equal(run.code, 1);
    assert.equal(run.stderr, "quorvix-vidirir: /etc/hostname is not an image (PNG, JPEG, GIF, WebP or BMP)\n");
    assert.deepEqual(desktop.visibleWindows("Quorvix"), []);
  });
});

describe("the single-instance channel", () => {
  it("answers garbage with an error line and goes on serving", async () => {
    const app = await launch();
    for (const garbage of ["\u0000\u0001\u0002\n", "not json\n", '{"args":[1,2],"cwd":"/"}\n', '{"args":["capture","nope"],"cwd":"/"}\n', "x".repeat(2 * 1024 * 1024)]) {
      const answer = await talk(app.home, [garbage]);
      assert.match(answer, /^error: [^\n]+\n$/, JSON.stringify(garbage.slice(0, 40)));
    }
    assert.equal(await talk(app.home, ['{"args":["capture","full"],"cwd":"/"}\n']), "ok\n");
    await editorShowing(app);
    assert.equal(app.child.exitCode, null, "the program still runs");
  });

  it("a client trickling one byte at a time holds up neither the program nor other starts", async () => {
    const app = await launch();
    const request = '{"args":["capture","full"],"cwd":"/"}\n';
    let trickleAnswered = false;
    const trickled = talk(app.home, [...request], { gapMs: 300 }).then((answer) => {
      trickleAnswered = true;
      return answer;
    });
    await sleep(300);
    // Another client is answered while the trickle goes on: the program does not sit in its read.
    assert.equal(await talk(app.home, ['{"args":["capture","region"],"cwd":"/"}\n']), "ok\n");
    assert.equal(trickleAnswered, false, "the trickling client was still waiting");
    await desktop.waitFor(async () => (await windowLabels(app)).includes("overlay"), "the region overlay");
    // Its whole request had to arrive within the deadline; byte by byte it cannot.
    assert.equal(await trickled, "error: the request did not arrive in time\n");
    assert.ok(!(await windowLabels(app)).some((label) => label.startsWith("editor-")), "the trickled request was not carried out");
  });

  it("a later start gives up on a hung first instance within its deadline", async () => {
    const app = await App.launch(desktop, { driver: false });
    apps.push(app);
    await desktop.waitFor(() => existsSync(join(app.home.env.XDG_RUNTIME_DIR, "quorvix-vidirir.sock")), "the instance socket");
    app.child.kill("SIGSTOP");
    const waiting = [];
    try {
      // The kernel takes the connection into the socket's queue; no answer ever comes.
      const answered = await runOnce(desktop, app.home, ["capture", "full"], { timeoutMs: 30000 });
      assert.equal(answered.code, 1);
      assert.equal(answered.stderr, "quorvix-vidirir: the running program does not answer\n");
      // With the queue full, a blocking connect() would wait for ever; the start gives up instead.
      const socketPath = join(app.home.env.XDG_RUNTIME_DIR, "quorvix-vidirir.sock");
      for (let i = 0; i < 24; i++) {
        const socket = connect(socketPath);
        socket.on("error", () => {});
        waiting.push(socket);
      }
      await sleep(500);
      const queued = await runOnce(desktop, app.home, ["capture", "full"], { timeoutMs: 30000 });
      assert.equal(queued.code, 1);
      assert.equal(queued.stderr, "quorvix-vidirir: cannot reach the running program: Resource temporarily unavailable\n");
    } finally {
      for (const socket of waiting) socket.destroy();
      app.child.kill("SIGCONT");
    }
  });

  it("refuses a request from another user even when the socket can be reached", { skip: process.getuid?.() !== 0 && "needs root to act as another user" }, async () => {
    const app = await launch();
    const socketPath = join(app.home.env.XDG_RUNTIME_DIR, "quorvix-vidirir.sock");
    // Open the way to the socket for everyone, as a careless runtime folder would. The client waits
    // before it writes: the verdict comes before anything of its request is read.
    for (let folder = dirname(socketPath); folder !== "/" && folder !== dirname(desktop.root); folder = dirname(folder)) {
      chmodSync(folder, statSync(folder).mode | 0o011);
    }
    chmodSync(socketPath, 0o666);
    const script = `const s = require("net").connect(process.argv[1]); let a = "";
      s.on("data", (d) => (a += d)); s.on("close", () => process.stdout.write(a)); s.on("error", (e) => process.stderr.write(e.code + " "));
      s.on("connect", () => setTimeout(() => s.end('{"args":["capture","full"],"cwd":"/"}\\n'), 3000));`;
    const answer = await new Promise((resolveRun) => {
      const child = spawn(process.execPath, ["-e", script, socketPath], { uid: 65534, gid: 65534, stdio: ["ignore", "pipe", "pipe"] });
      let out = "";
      let errors = "";
      child.stdout.on("data", (chunk) => (out += chunk));
      child.stderr.on("data", (chunk) => (errors += chunk));
      child.on("exit", () => resolveRun({ out, errors }));
    });
    assert.match(answer.out, /^error: refused: the request comes from another user\n/, answer.errors);
    await sleep(500);
    assert.ok(!(await windowLabels(app)).some((label) => label.startsWith("editor-")));
  });
});
