// Byte arrays cross the command bridge as JSON arrays of integers 0-255 in both directions, and
// screenshots are megabytes. JSON.stringify(Array.from(bytes)) and JSON.parse go through an array
// of millions of numbers and a string of tens of megabytes, so both directions here work on the
// UTF-8 bytes of the JSON text directly.

/** A byte array the page owns: what the codec produces, usable as a Blob or fetch body as is. */
export type Bytes = Uint8Array<ArrayBuffer>;

/**
 * What the wrappers accept wherever a byte array is expected. A Uint8Array takes the fast encoder;
 * a list of numbers is sent through JSON.stringify as it is and left for the core to judge.
 */
export type ByteArrayLike = Uint8Array | readonly number[];

/** A reply or value that is not the JSON form of a byte array. */
export class ByteCodecError extends Error {
  override name = "ByteCodecError";
}

/**
 * Copies a list of numbers into a Uint8Array, refusing anything that is not an integer 0-255
 * (`new Uint8Array([256])` would silently store 0 and corrupt the image).
 */
export function toUint8Array(bytes: ByteArrayLike): Bytes {
  if (bytes instanceof Uint8Array) {
    return bytes.buffer instanceof ArrayBuffer ? (bytes as Bytes) : new Uint8Array(bytes);
  }
  const out = new Uint8Array(bytes.length);
  for (let i = 0; i < bytes.length; i++) {
    const v = bytes[i];
    if (!Number.isInteger(v) || v < 0 || v > 255) {
      throw new ByteCodecError(`byte ${i} is ${String(v)}, not an integer from 0 to 255`);
    }
    out[i] = v;
  }
  return out;
}

// ---------------------------------------------------------------------------------------------
// Encoding

const COMMA = 44;
const OPEN = 91;
const CLOSE = 93;

// For every byte value: its decimal digits followed by a comma, packed little-endian into one
// 32-bit word, so the hot loop does a single store per byte and then advances by the real length.
const DIGITS_AND_COMMA = new Uint32Array(256);
const DIGITS_AND_COMMA_LENGTH = new Uint8Array(256);
for (let v = 0; v < 256; v++) {
  const text = `${v},`;
  let word = 0;
  for (let k = 0; k < text.length; k++) word |= text.charCodeAt(k) << (8 * k);
  DIGITS_AND_COMMA[v] = word >>> 0;
  DIGITS_AND_COMMA_LENGTH[v] = text.length;
}

/** Upper bound of the JSON text of `n` bytes: three digits and a comma each, plus the brackets. */
function byteArrayBound(n: number): number {
  return 4 * n + 2;
}

// The packed store writes up to three bytes past the final comma; the encoder keeps that much room
// after every byte array so the overhang always lands inside the buffer and is overwritten later.
const OVERHANG = 3;

function writeByteArray(bytes: Uint8Array, out: DataView, pos: number): number {
  const n = bytes.length;
  out.setUint8(pos++, OPEN);
  if (n === 0) {
    out.setUint8(pos++, CLOSE);
    return pos;
  }
  for (let i = 0; i < n; i++) {
    const v = bytes[i];
    out.setUint32(pos, DIGITS_AND_COMMA[v], true);
    pos += DIGITS_AND_COMMA_LENGTH[v];
  }
  out.setUint8(pos - 1, CLOSE);
  return pos;
}

function containsBytes(value: unknown): boolean {
  if (value instanceof Uint8Array) return true;
  if (Array.isArray(value)) return value.some(containsBytes);
  if (isPlainObject(value)) return Object.values(value).some(containsBytes);
  return false;
}

function isPlainObject(value: unknown): value is Record<string, unknown> {
  if (typeof value !== "object" || value === null) return false;
  const proto: unknown = Object.getPrototypeOf(value);
  return (proto === Object.prototype || proto === null) && !("toJSON" in value);
}

type Piece = string | Uint8Array;

// Mirrors JSON.stringify's rules (undefined members are dropped, undefined array items become
// null) while leaving every Uint8Array as a piece of its own. Subtrees without bytes go to
// JSON.stringify whole, so a plain number[] still costs one native call.
function appendValue(value: unknown, out: Piece[]): boolean {
  if (value instanceof Uint8Array) {
    out.push(value);
    return true;
  }
  if (!containsBytes(value)) {
    const text: string | undefined = JSON.stringify(value);
    if (text === undefined) return false;
    out.push(text);
    return true;
  }
  if (Array.isArray(value)) {
    out.push("[");
    value.forEach((item: unknown, i) => {
      if (i > 0) out.push(",");
      if (!appendValue(item, out)) out.push("null");
    });
    out.push("]");
    return true;
  }
  const members = value as Record<string, unknown>;
  out.push("{");
  let first = true;
  for (const key of Object.keys(members)) {
    const mark = out.length;
    out.push(first ? "" : ",", JSON.stringify(key), ":");
    if (appendValue(members[key], out)) first = false;
    else out.length = mark;
  }
  out.push("}");
  return true;
}

const utf8Encoder = new TextEncoder();

/**
 * The JSON text of a command's argument object. Uint8Arrays anywhere inside it are written as
 * arrays of numbers straight into one byte buffer; without any, the plain JSON string is returned.
 */
export function encodeJsonBody(args: Record<string, unknown>): string | Bytes {
  const pieces: Piece[] = [];
  appendValue(args, pieces);
  if (pieces.length === 1 && typeof pieces[0] === "string") return pieces[0];

  // Neighbouring text is joined so each run is UTF-8 encoded once; byte arrays stay as they are.
  const runs: { bytes: Uint8Array; isText: boolean }[] = [];
  let text = "";
  for (const piece of pieces) {
    if (typeof piece === "string") {
      text += piece;
      continue;
    }
    if (text !== "") runs.push({ bytes: utf8Encoder.encode(text), isText: true });
    text = "";
    runs.push({ bytes: piece, isText: false });
  }
  if (text !== "") runs.push({ bytes: utf8Encoder.encode(text), isText: true });

  const bound = runs.reduce((sum, run) => sum + (run.isText ? run.bytes.length : byteArrayBound(run.bytes.length) + OVERHANG), 0);
  const out = new Uint8Array(bound);
  const view = new DataView(out.buffer);
  let pos = 0;
  for (const run of runs) {
    if (run.isText) {
      out.set(run.bytes, pos);
      pos += run.bytes.length;
    } else {
      pos = writeByteArray(run.bytes, view, pos);
    }
  }
  return out.subarray(0, pos);
}

/** The JSON text of one byte array, as bytes of UTF-8 (ASCII) text. */
export function encodeByteArray(bytes: Uint8Array): Bytes {
  const out = new Uint8Array(byteArrayBound(bytes.length) + OVERHANG);
  const end = writeByteArray(bytes, new DataView(out.buffer), 0);
  return out.subarray(0, end);
}

// ---------------------------------------------------------------------------------------------
// Decoding

const ZERO = 48;
const NINE = 57;

function isJsonSpace(c: number): boolean {
  return c === 32 || c === 10 || c === 13 || c === 9;
}

function skipSpace(text: Uint8Array, i: number): number {
  while (i < text.length && isJsonSpace(text[i])) i++;
  return i;
}

function describe(c: number): string {
  return c >= 0x20 && c < 0x7f ? `"${String.fromCharCode(c)}"` : `byte 0x${c.toString(16).padStart(2, "0")}`;
}

function malformed(text: Uint8Array, i: number, expected: string): ByteCodecError {
  const what = i >= text.length ? "the text ends" : `found ${describe(text[i])}`;
  return new ByteCodecError(`expected ${expected} at offset ${i}, ${what}`);
}

interface Cursor {
  pos: number;
}

/**
 * Reads one array of byte values starting at `cursor.pos` (which holds "[") into `scratch`, which
 * must have room for every value, and returns how many were read; `cursor.pos` ends after "]".
 */
function readByteArray(text: Uint8Array, cursor: Cursor, scratch: Uint8Array): number {
  const len = text.length;
  let i = cursor.pos;
  if (i >= len || text[i] !== OPEN) throw malformed(text, i, '"["');
  i = skipSpace(text, i + 1);
  if (i < len && text[i] === CLOSE) {
    cursor.pos = i + 1;
    return 0;
  }
  // The fast loop takes compact "digits," runs and reads at most four characters ahead, so it
  // stops three short of the end. Whatever it does not like (spaces, the last value, any fault)
  // goes to the careful reader below, which also produces every error message.
  const fastEnd = len - 3;
  let n = 0;
  for (;;) {
    while (i < fastEnd) {
      const d0 = (text[i] - ZERO) >>> 0;
      if (d0 > 9) break;
      let c = text[i + 1];
      if (c === COMMA) {
        scratch[n++] = d0;
        i += 2;
        continue;
      }
      const d1 = (c - ZERO) >>> 0;
      if (d1 > 9 || d0 === 0) break;
      c = text[i + 2];
      if (c === COMMA) {
        scratch[n++] = d0 * 10 + d1;
        i += 3;
        continue;
      }
      const d2 = (c - ZERO) >>> 0;
      const v = d0 * 100 + d1 * 10 + d2;
      if (d2 > 9 || v > 255 || text[i + 3] !== COMMA) break;
      scratch[n++] = v;
      i += 4;
    }
    scratch[n++] = readNumber(text, skipSpace(text, i), cursor);
    i = skipSpace(text, cursor.pos);
    const c = i < len ? text[i] : -1;
    if (c === COMMA) {
      i = skipSpace(text, i + 1);
    } else if (c === CLOSE) {
      cursor.pos = i + 1;
      return n;
    } else {
      throw malformed(text, i, '"," or "]"');
    }
  }
}

/** Reads one number 0-255 at `i` strictly by JSON's grammar; `cursor.pos` ends after it. */
function readNumber(text: Uint8Array, i: number, cursor: Cursor): number {
  const len = text.length;
  const start = i;
  let c = i < len ? text[i] : -1;
  if (c === 45) throw new ByteCodecError(`negative number at offset ${i}`);
  if (c < ZERO || c > NINE) throw malformed(text, i, "a number from 0 to 255");
  let v = 0;
  while (c >= ZERO && c <= NINE) {
    if (i > start && v === 0) throw new ByteCodecError(`number with a leading zero at offset ${start}`);
    v = v * 10 + (c - ZERO);
    if (v > 255) throw new ByteCodecError(`number at offset ${start} is above 255`);
    c = ++i < len ? text[i] : -1;
  }
  if (c === 46 || c === 101 || c === 69) {
    throw new ByteCodecError(`number at offset ${start} is not an integer`);
  }
  cursor.pos = i;
  return v;
}

function asBytes(json: Uint8Array | ArrayBuffer): Uint8Array {
  return json instanceof Uint8Array ? json : new Uint8Array(json);
}

function startsWithNull(text: Uint8Array, i: number): boolean {
  return i + 4 <= text.length && text[i] === 0x6e && text[i + 1] === 0x75 && text[i + 2] === 0x6c && text[i + 3] === 0x6c;
}

function expectEnd(text: Uint8Array, i: number): void {
  i = skipSpace(text, i);
  if (i !== text.length) throw malformed(text, i, "the end of the text");
}

// An array of n values needs at least 2n bytes of text ("1,"), so this always has room.
function scratchFor(text: Uint8Array): Bytes {
  return new Uint8Array((text.length >>> 1) + 1);
}

/**
 * Decodes the UTF-8 JSON text of a byte array (or of null, giving null). Anything else — values
 * above 255, negative or fractional numbers, garbage, a truncated text — throws a ByteCodecError.
 */
export function decodeByteArray(json: Uint8Array | ArrayBuffer): Bytes | null {
  const text = asBytes(json);
  const cursor = { pos: skipSpace(text, 0) };
  if (startsWithNull(text, cursor.pos)) {
    expectEnd(text, cursor.pos + 4);
    return null;
  }
  const scratch = scratchFor(text);
  const n = readByteArray(text, cursor, scratch);
  expectEnd(text, cursor.pos);
  return scratch.slice(0, n);
}

/** Decodes the UTF-8 JSON text of an array of byte arrays, with the same strictness. */
export function decodeByteArrayList(json: Uint8Array | ArrayBuffer): Bytes[] {
  const text = asBytes(json);
  const len = text.length;
  let i = skipSpace(text, 0);
  if (i >= len || text[i] !== OPEN) throw malformed(text, i, '"["');
  i = skipSpace(text, i + 1);
  const lists: Bytes[] = [];
  if (i < len && text[i] === CLOSE) {
    expectEnd(text, i + 1);
    return lists;
  }
  const scratch = scratchFor(text);
  const cursor = { pos: i };
  for (;;) {
    const n = readByteArray(text, cursor, scratch);
    lists.push(scratch.slice(0, n));
    i = skipSpace(text, cursor.pos);
    if (i < len && text[i] === COMMA) {
      cursor.pos = skipSpace(text, i + 1);
      continue;
    }
    if (i < len && text[i] === CLOSE) {
      expectEnd(text, i + 1);
      return lists;
    }
    throw malformed(text, i, '"," or "]"');
  }
}

/**
 * Gives back the memory of bytes that have been sent or written at once, rather than leaving it to
 * the collector, which may not run again before the window closes; the array is empty afterwards.
 * Only for bytes no one else holds. An engine without the means leaves them to the collector.
 */
export function releaseBytes(bytes: Uint8Array): void {
  const buffer = bytes.buffer as ArrayBuffer & { transfer?: (length: number) => ArrayBuffer; detached?: boolean };
  if (typeof buffer.transfer === "function" && buffer.detached !== true) buffer.transfer(0);
}
