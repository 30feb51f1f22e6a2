import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";
import { callShell, invoke, invokeByteLists, invokeBytes } from "./ipc";

interface SentCall {
  url: string;
  method: string | undefined;
  contentType: string | null;
  body: string;
}

let sent: SentCall[];

/** Makes fetch answer every call with the given status and body text, recording what was sent. */
function answer(status: number, body: string, statusText = ""): void {
  vi.stubGlobal(
    "fetch",
    vi.fn(async (url: string, init: RequestInit) => {
      const raw = init.body;
      sent.push({
        url,
        method: init.method,
        contentType: new Headers(init.headers).get("Content-Type"),
        body: typeof raw === "string" ? raw : new TextDecoder().decode(raw as Uint8Array),
      });
      return new Response(body, { status, statusText });
    }),
  );
}

function openPage(url: string): void {
  (window as unknown as { happyDOM: { setURL(url: string): void } }).happyDOM.setURL(url);
}

/** The rejection reason of a call that must fail. */
async function reasonOf(call: Promise<unknown>): Promise<unknown> {
  return call.then(
    () => expect.unreachable("the call should have failed"),
    (reason: unknown) => reason,
  );
}

beforeEach(() => {
  sent = [];
  openPage("quorvix-app://localhost/index.html?captureId=abc");
});

afterEach(() => {
  vi.unstubAllGlobals();
});

describe("transport", () => {
  test("a command is a JSON POST to /ipc/<name> of the page's own scheme", async () => {
    answer(200, '{"ok":true}');
    await expect(invoke("get_capture", { id: "x" })).resolves.toEqual({ ok: true });
    expect(sent).toEqual([
      {
        url: "quorvix-app://localhost/ipc/get_capture",
        method: "POST",
        contentType: "application/json",
        body: '{"id":"x"}',
      },
    ]);
  });

  test("a command without arguments sends an empty object", async () => {
    answer(200, "null");
    await expect(invoke("clear_token")).resolves.toBeNull();
    expect(sent[0].body).toBe("{}");
  });

  test("a shell operation goes to /shell/<name>", async () => {
    answer(200, '"done"');
    await expect(callShell("window_show", { label: "toolbar" })).resolves.toBe("done");
    expect(sent[0].url).toBe("quorvix-app://localhost/shell/window_show");
    expect(sent[0].body).toBe('{"label":"toolbar"}');
  });

  test.each([
    ["quorvix-app://localhost/dashboard.html", "quorvix-app://localhost/ipc/scan_folder"],
    ["http://127.0.0.1:8123/pages/settings.html?x=1#y", "http://127.0.0.1:8123/ipc/scan_folder"],
  ])("from %s the path is resolved at the origin", async (page, url) => {
    openPage(page);
    answer(200, "[]");
    await invoke("scan_folder", { folderPath: "/x" });
    expect(sent[0].url).toBe(url);
  });

  test("a name cannot step out of its channel", async () => {
    answer(200, "null");
    await invoke("../shell/quit");
    expect(sent[0].url).toBe("quorvix-app://localhost/ipc/..%2Fshell%2Fquit");
  });

  test("byte arguments travel as JSON arrays of numbers", async () => {
    answer(200, "null");
    await invoke("save_capture_to_file", { pngBytes: Uint8Array.of(0, 10, 255), path: "/tmp/a.png" });
    expect(JSON.parse(sent[0].body)).toEqual({ pngBytes: [0, 10, 255], path: "/tmp/a.png" });
  });
});

describe("failures reject with a plain string", () => {
  test("the core's error string is the reason itself", async () => {
    answer(400, JSON.stringify("Failed to read settings: Permission denied (os error 13)"));
    expect(await reasonOf(invoke("get_settings"))).toBe(
      "Failed to read settings: Permission denied (os error 13)",
    );
  });

  test.each([
    ["invokeBytes", () => invokeBytes("capture_fullscreen")],
    ["invokeByteLists", () => invokeByteLists("get_multi_pending")],
    ["callShell", () => callShell("dialog_open")],
  ])("%s passes the error string through too", async (_, call) => {
    answer(400, '"No active window found"');
    expect(await reasonOf(call())).toBe("No active window found");
  });

  test.each([
    [400, "", "Bad Request", /^command get_token failed with an unreadable error: $/],
    [400, "<html>oops</html>", "", /^command get_token failed with an unreadable error: <html>oops<\/html>$/],
    [400, '{"error":"x"}', "", /unreadable error: \{"error":"x"\}$/],
    [404, "Command get_token not found", "Not Found", /^command get_token failed: HTTP 404 Not Found: Command get_token not found$/],
    [500, "", "", /^command get_token failed: HTTP 500$/],
    [500, "x".repeat(1000), "", /HTTP 500: x{200}…$/],
  ])("HTTP %i with body %j is described", async (status, body, statusText, message) => {
    answer(status, body, statusText);
    const reason = await reasonOf(invoke("get_token"));
    expect(typeof reason).toBe("string");
    expect(reason).toMatch(message);
  });

  test("a fetch that fails is described with its cause", async () => {
    vi.stubGlobal("fetch", vi.fn(async () => Promise.reject(new TypeError("Load failed"))));
    expect(await reasonOf(invoke("get_token"))).toBe("command get_token failed: Load failed");
  });

  test("a 200 answer that is not JSON is described", async () => {
    answer(200, "{nope");
    const reason = await reasonOf(callShell("monitor"));
    expect(reason).toMatch(/^shell operation monitor answered malformed JSON: /);
  });
});

describe("byte results", () => {
  test.each([
    ["[137,80,78,71]", Uint8Array.of(137, 80, 78, 71)],
    ["[]", new Uint8Array(0)],
    ["null", null],
  ])("%s is decoded", async (reply, expected) => {
    answer(200, reply);
    await expect(invokeBytes("get_pending_capture")).resolves.toEqual(expected);
  });

  test("lists are decoded", async () => {
    answer(200, "[[1,2],[3]]");
    await expect(invokeByteLists("get_multi_pending")).resolves.toEqual([Uint8Array.of(1, 2), Uint8Array.of(3)]);
  });

  test.each([
    ["invokeBytes", () => invokeBytes("read_file_bytes"), "[1,256]", /^command read_file_bytes answered a malformed byte array: .*above 255/],
    ["invokeByteLists", () => invokeByteLists("get_multi_pending"), "[1]", /^command get_multi_pending answered a malformed list of byte arrays: /],
  ])("%s refuses a malformed reply", async (_, call, reply, message) => {
    answer(200, reply);
    expect(await reasonOf(call())).toMatch(message);
  });
});
