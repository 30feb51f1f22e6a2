// The pages' only road to the native core: a POST of the JSON argument object to our own scheme,
// answered with the JSON result (200) or the JSON error string (400). Every failure rejects with a
// plain string, because pages show these reasons to the user as they are.
//
// Byte results (PNG files, megabytes) may come back raw instead: a call that names one of the raw
// media types below in its Accept header gets the bytes themselves under that Content-Type, and
// JSON as ever when the result cannot take that form (a null, an error). The core names the same
// types (src/platform/linux/page_scheme.cpp).
import { type Bytes, ByteCodecError, decodeByteArray, decodeByteArrayList, encodeJsonBody, releaseBytes } from "./bytes";
import { failureText } from "./failure";

/** One byte array: the body is the bytes. */
const BYTES_TYPE = "application/octet-stream";
/**
 * A list of byte arrays: the count, then the length of each array, each a little-endian u32, then
 * the arrays back to back.
 */
const BYTE_LIST_TYPE = "application/vnd.quorvix.byte-list";

type Channel = "ipc" | "shell";

// The core serves every page and both channels from one origin. A scheme the engine treats as
// opaque reports the origin "null"; the page's own address then still resolves the same path.
function endpoint(channel: Channel, name: string): string {
  const base = location.origin !== "null" ? location.origin : location.href;
  return new URL(`/${channel}/${encodeURIComponent(name)}`, base).href;
}

const utf8Decoder = new TextDecoder();

// Error bodies that are not what the core sends are quoted only in part; a whole HTML page in a
// toast helps nobody.
function excerpt(text: string): string {
  return text.length > 200 ? `${text.slice(0, 200)}…` : text;
}

interface Answer {
  body: Bytes;
  /** The media type of the body, without parameters, in lower case. */
  type: string;
}

function mediaTypeOf(response: Response): string {
  return (response.headers.get("Content-Type") ?? "").split(";")[0].trim().toLowerCase();
}

/**
 * Sends one call and gives a 200 answer's body and media type; rejects with a string otherwise.
 * `accept` names the raw form the caller can take, if any.
 */
async function post(channel: Channel, name: string, args: Record<string, unknown>, accept?: string): Promise<Answer> {
  const label = channel === "ipc" ? `command ${name}` : `shell operation ${name}`;
  let body: string | Bytes;
  try {
    body = encodeJsonBody(args);
  } catch (error) {
    throw `${label}: cannot encode the arguments: ${failureText(error)}`;
  }
  const headers: Record<string, string> = { "Content-Type": "application/json" };
  if (accept !== undefined) headers.Accept = accept;
  let response: Response;
  let reply: Bytes;
  try {
    response = await fetch(endpoint(channel, name), { method: "POST", headers, body });
    reply = new Uint8Array(await response.arrayBuffer());
  } catch (error) {
    throw `${label} failed: ${failureText(error)}`;
  } finally {
    // A body with bytes in it is JSON text of up to four bytes for each (68 MB for the PNG of a
    // 2880 × 1800 capture of noise); the request has its copy, so this one goes at once.
    if (typeof body !== "string") releaseBytes(body);
  }
  if (response.status === 200) return { body: reply, type: mediaTypeOf(response) };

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
    throw `${label} answered malformed JSON: ${failureText(error)}`;
  }
}

/** Splits a framed list of byte arrays; every array gets a buffer of its own. */
function unframeByteList(frame: Bytes): Bytes[] {
  const view = new DataView(frame.buffer, frame.byteOffset, frame.byteLength);
  if (frame.length < 4) throw new ByteCodecError(`a list needs a 4-byte count, got ${frame.length} bytes`);
  const count = view.getUint32(0, true);
  let offset = 4 + 4 * count;
  if (offset > frame.length) {
    throw new ByteCodecError(`${count} lengths do not fit in ${frame.length} bytes`);
  }
  const list: Bytes[] = [];
  for (let i = 0; i < count; i++) {
    const length = view.getUint32(4 + 4 * i, true);
    if (length > frame.length - offset) {
      throw new ByteCodecError(`array ${i} of ${length} bytes runs past the end`);
    }
    list.push(frame.slice(offset, offset + length));
    offset += length;
  }
  if (offset !== frame.length) {
    throw new ByteCodecError(`${frame.length - offset} bytes follow the last array`);
  }
  return list;
}

/** Calls a command of the core and gives its JSON result. */
export async function invoke<T>(command: string, args: Record<string, unknown> = {}): Promise<T> {
  return parseJson<T>(`command ${command}`, (await post("ipc", command, args)).body);
}

/** Calls a command whose result is a byte array or null (PNG files and the like). */
export async function invokeBytes(command: string, args: Record<string, unknown> = {}): Promise<Bytes | null> {
  const reply = await post("ipc", command, args, BYTES_TYPE);
  if (reply.type === BYTES_TYPE) return reply.body;
  try {
    return decodeByteArray(reply.body);
  } catch (error) {
    throw `command ${command} answered a malformed byte array: ${failureText(error)}`;
  }
}

/** Calls a command whose result is a list of byte arrays. */
export async function invokeByteLists(command: string, args: Record<string, unknown> = {}): Promise<Bytes[]> {
  const reply = await post("ipc", command, args, BYTE_LIST_TYPE);
  try {
    return reply.type === BYTE_LIST_TYPE ? unframeByteList(reply.body) : decodeByteArrayList(reply.body);
  } catch (error) {
    throw `command ${command} answered a malformed list of byte arrays: ${failureText(error)}`;
  }
}

/** Calls one of the shell's facilities (windows, events, dialogs, the opener). */
export async function callShell<T>(operation: string, args: Record<string, unknown> = {}): Promise<T> {
  return parseJson<T>(`shell operation ${operation}`, (await post("shell", operation, args)).body);
}
