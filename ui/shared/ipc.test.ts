// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";
import { callShell, invoke, invokeByteLists, invokeBytes } from "./ipc";

interface SentCall {
  url: string;
  method: string | undefined;
  contentType: string | null;
  accept: string | null;
  body: string;
}

let sent: SentCall[];

/** Makes fetch answer every call with the given status and body, recording what was sent. */
function answer(status: number, body: string | Uint8Array<ArrayBuffer>, statusText = "", contentType?: string): void {
  vi.stubGlobal(
    "fetch",
    vi.fn(async (url: string, init: RequestInit) => {
      const raw = init.body;
      const headers = new Headers(init.headers);
      sent.push({
        url,
        method: init.method,
        contentType: headers.get("Content-Type"),
        accept: headers.get("Accept"),
        body: typeof raw === "string" ? raw : new TextDecoder().decode(raw as Uint8Array),
      });
      const answered: Record<string, string> = contentType === undefined ? {} : { "Content-Type": contentType };
      return new Response(body, { status, statusText, headers: answered });
    }),
  );
}

/** A framed list: the count and the lengths as little-endian u32, then the arrays. */
function frame(...arrays: number[][]): Uint8Array<ArrayBuffer> {
  const head = new DataView(new ArrayBuffer(4 + 4 * arrays.length));
  head.setUint32(0, arrays.length, true);
  arrays.forEach((a, i) => head.setUint32(4 + 4 * i, a.length, true));
  return Uint8Array.from([...new Uint8Array(head.buffer), ...arrays.flat()]);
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
        accept: null,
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
    expect(await reasonOf(invoke("get_settings"))).toBe("Failed to read settings: Permission denied (os error 13)");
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
    vi.stubGlobal(
      "fetch",
      vi.fn(async () => Promise.reject(new TypeError("Load failed"))),
    );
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

describe("raw byte results", () => {
  const BYTES = "application/octet-stream";
  const LIST = "application/vnd.quorvix.byte-list";

  test.each([
    ["invoke", () => invoke("get_settings"), null],
    ["callShell", () => callShell("monitor"), null],
    ["invokeBytes", () => invokeBytes("read_file_bytes", { filepath: "/a.png" }), BYTES],
    ["invokeByteLists", () => invokeByteLists("get_multi_pending"), LIST],
  ])("%s asks for the raw form %s", async (_, call, accept) => {
    answer(200, "null");
    await call().catch(() => undefined);
    expect(sent[0].accept).toBe(accept);
    expect(sent[0].contentType).toBe("application/json");
  });

  test.each([
    [BYTES, Uint8Array.of(137, 80, 78, 71, 0, 255)],
    [BYTES, new Uint8Array(0)],
    ["Application/Octet-Stream; x=1", Uint8Array.of(91, 49, 93)],
  ])("bytes under %s are the result as they are", async (type, body) => {
    answer(200, body, "", type);
    await expect(invokeBytes("read_file_bytes")).resolves.toEqual(body);
  });

  test("the JSON form still answers a byte call, e.g. a null", async () => {
    answer(200, "null", "", "application/json");
    await expect(invokeBytes("get_pending_capture")).resolves.toBeNull();
    answer(200, "[1,2]", "", "application/json");
    await expect(invokeBytes("get_pending_capture")).resolves.toEqual(Uint8Array.of(1, 2));
  });

  test.each([[[[1, 2], [], [3]]], [[]], [[[], []]]])("a framed list %j is split, each array in a buffer of its own", async (arrays) => {
    answer(200, frame(...arrays), "", LIST);
    const list = await invokeByteLists("get_multi_pending");
    expect(list).toEqual(arrays.map((a) => Uint8Array.from(a)));
    for (const bytes of list) expect(bytes.buffer.byteLength).toBe(bytes.length);
  });

  test.each([
    ["no count", Uint8Array.of(1, 0, 0), /4-byte count/],
    ["fewer lengths than counted", Uint8Array.of(2, 0, 0, 0, 1, 0, 0, 0, 9), /2 lengths do not fit in 9 bytes/],
    ["an array past the end", Uint8Array.of(1, 0, 0, 0, 3, 0, 0, 0, 9, 9), /array 0 of 3 bytes runs past the end/],
    ["bytes after the last array", Uint8Array.of(1, 0, 0, 0, 1, 0, 0, 0, 9, 9), /1 bytes follow the last array/],
    ["a count near 2^32", Uint8Array.of(255, 255, 255, 255), /4294967295 lengths do not fit in 4 bytes/],
  ])("a framed list with %s is refused", async (_, body, message) => {
    answer(200, body, "", LIST);
    const reason = await reasonOf(invokeByteLists("get_multi_pending"));
    expect(reason).toMatch(/^command get_multi_pending answered a malformed list of byte arrays: /);
    expect(reason).toMatch(message);
  });

  test("an error stays the JSON string even for a raw call", async () => {
    answer(400, '"Failed to read file /a.png: No such file or directory (os error 2)"', "", "application/json");
    expect(await reasonOf(invokeBytes("read_file_bytes"))).toBe("Failed to read file /a.png: No such file or directory (os error 2)");
  });
});
