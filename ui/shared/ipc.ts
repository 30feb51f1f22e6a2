// The pages' only road to the native core: a POST of the JSON argument object to our own scheme,
// answered with the JSON result (200) or the JSON error string (400). Every failure rejects with a
// plain string, because pages show these reasons to the user as they are.
import { type Bytes, decodeByteArray, decodeByteArrayList, encodeJsonBody } from "./bytes";

type Channel = "ipc" | "shell";

// The core serves every page and both channels from one origin. A scheme the engine treats as
// opaque reports the origin "null"; the page's own address then still resolves the same path.
function endpoint(channel: Channel, name: string): string {
  const base = location.origin !== "null" ? location.origin : location.href;
  return new URL(`/${channel}/${encodeURIComponent(name)}`, base).href;
}

function reasonOf(error: unknown): string {
  if (typeof error === "string") return error;
  if (error instanceof Error) return error.message;
  return String(error);
}

const utf8Decoder = new TextDecoder();

// Error bodies that are not what the core sends are quoted only in part; a whole HTML page in a
// toast helps nobody.
function excerpt(text: string): string {
  return text.length > 200 ? `${text.slice(0, 200)}…` : text;
}

/** Sends one call and gives the bytes of a 200 answer's body; rejects with a string otherwise. */
async function post(channel: Channel, name: string, args: Record<string, unknown>): Promise<Uint8Array> {
  const label = channel === "ipc" ? `command ${name}` : `shell operation ${name}`;
  let body: string | Bytes;
  try {
    body = encodeJsonBody(args);
  } catch (error) {
    throw `${label}: cannot encode the arguments: ${reasonOf(error)}`;
  }
  let response: Response;
  let reply: Uint8Array;
  try {
    response = await fetch(endpoint(channel, name), {
      method: "POST",
      headers: { "Content-Type": "application/json" },
      body,
    });
    reply = new Uint8Array(await response.arrayBuffer());
  } catch (error) {
    throw `${label} failed: ${reasonOf(error)}`;
  }
  if (response.status === 200) return reply;

  const text = utf8Decoder.decode(reply);
  if (response.status === 400) {
    let reason: unknown;
    try {
      reason = JSON.parse(text);
    } catch {
      reason = undefined;
    }
    if (typeof reason === "string") throw reason;
    throw `${label} failed with an unreadable error: ${excerpt(text)}`;
  }
  const status = `${response.status}${response.statusText ? ` ${response.statusText}` : ""}`;
  throw `${label} failed: HTTP ${status}${text ? `: ${excerpt(text)}` : ""}`;
}

function parseJson<T>(label: string, reply: Uint8Array): T {
  try {
    return JSON.parse(utf8Decoder.decode(reply)) as T;
  } catch (error) {
    throw `${label} answered malformed JSON: ${reasonOf(error)}`;
  }
}

/** Calls a command of the core and gives its JSON result. */
export async function invoke<T>(command: string, args: Record<string, unknown> = {}): Promise<T> {
  return parseJson<T>(`command ${command}`, await post("ipc", command, args));
}

/** Calls a command whose result is a byte array or null (PNG files and the like). */
export async function invokeBytes(
  command: string,
  args: Record<string, unknown> = {},
): Promise<Bytes | null> {
  const reply = await post("ipc", command, args);
  try {
    return decodeByteArray(reply);
  } catch (error) {
    throw `command ${command} answered a malformed byte array: ${reasonOf(error)}`;
  }
}

/** Calls a command whose result is a list of byte arrays. */
export async function invokeByteLists(
  command: string,
  args: Record<string, unknown> = {},
): Promise<Bytes[]> {
  const reply = await post("ipc", command, args);
  try {
    return decodeByteArrayList(reply);
  } catch (error) {
    throw `command ${command} answered a malformed list of byte arrays: ${reasonOf(error)}`;
  }
}

/** Calls one of the shell's facilities (windows, events, dialogs, the opener). */
export async function callShell<T>(operation: string, args: Record<string, unknown> = {}): Promise<T> {
  return parseJson<T>(`shell operation ${operation}`, await post("shell", operation, args));
}
