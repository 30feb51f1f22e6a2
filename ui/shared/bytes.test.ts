import { describe, expect, test } from "vitest";
import { ByteCodecError, decodeByteArray, decodeByteArrayList, encodeByteArray, encodeJsonBody, toUint8Array } from "./bytes";

const utf8 = (text: string) => new TextEncoder().encode(text);
const text = (bytes: Uint8Array) => new TextDecoder().decode(bytes);

function pseudoRandomBytes(n: number, seed = 7): Uint8Array {
  const out = new Uint8Array(n);
  let x = seed;
  for (let i = 0; i < n; i++) {
    x = (x * 1103515245 + 12345) >>> 0;
    out[i] = x >>> 24;
  }
  return out;
}

const allValues = Uint8Array.from({ length: 256 }, (_, i) => i);

describe("byte array round trip", () => {
  test.each([
    ["empty", new Uint8Array(0)],
    ["a single 0", Uint8Array.of(0)],
    ["a single 255", Uint8Array.of(255)],
    ["the digit-count edges", Uint8Array.of(0, 9, 10, 99, 100, 199, 200, 249, 250, 255)],
    ["every value", allValues],
    ["20 000 random bytes", pseudoRandomBytes(20_000)],
  ])("%s encodes as JSON does and decodes back", (_, bytes) => {
    const encoded = encodeByteArray(bytes);
    expect(text(encoded)).toBe(JSON.stringify(Array.from(bytes)));
    expect(decodeByteArray(encoded)).toEqual(bytes);
  });

  test("a view into a larger buffer encodes only its own bytes", () => {
    const view = allValues.subarray(250, 253);
    expect(text(encodeByteArray(view))).toBe("[250,251,252]");
  });

  test("decoding accepts an ArrayBuffer as well as a Uint8Array", () => {
    expect(decodeByteArray(utf8("[1,2,3]").buffer)).toEqual(Uint8Array.of(1, 2, 3));
  });
});

describe("decoding is strict JSON", () => {
  test.each([
    ["null", null],
    [" \n null\t", null],
    ["[ ]", new Uint8Array(0)],
    [" [ 1 ,\n2\t,\r\n3 ] \n", Uint8Array.of(1, 2, 3)],
    ["[0,255]", Uint8Array.of(0, 255)],
    [`[${"1, ".repeat(50)}2]`, Uint8Array.from({ length: 51 }, (_, i) => (i < 50 ? 1 : 2))],
  ])("accepts %j", (input, expected) => {
    expect(decodeByteArray(utf8(input))).toEqual(expected);
  });

  test.each([
    ["", /ends/],
    ["   ", /ends/],
    ["[", /ends/],
    ["[1", /ends/],
    ["[1,", /ends/],
    ["[1,2", /ends/],
    ["[256]", /above 255/],
    ["[1000]", /above 255/],
    ["[2555]", /above 255/],
    ["[-1]", /negative/],
    ["[1.5]", /not an integer/],
    ["[1.0]", /not an integer/],
    ["[1e2]", /not an integer/],
    ["[01]", /leading zero/],
    ["[00]", /leading zero/],
    ["[1,,2]", /expected a number/],
    ["[,1]", /expected a number/],
    ["[1,]", /expected a number/],
    ["[1 2]", /expected "," or "]"/],
    ["[1]x", /expected the end/],
    ["[1][2]", /expected the end/],
    ['["1"]', /expected a number/],
    ["[true]", /expected a number/],
    ["{}", /expected "\["/],
    ["nul", /expected "\["/],
    ["nullx", /expected the end/],
    ["[1,\u00a02]", /expected a number/],
  ])("refuses %j", (input, message) => {
    const decode = () => decodeByteArray(utf8(input));
    expect(decode).toThrow(ByteCodecError);
    expect(decode).toThrow(message);
  });

  // Long compact runs go through the fast path; a fault deep inside must still be caught there
  // and reported where it is.
  test.each([
    ["300", /number at offset 2001 is above 255/],
    ["07", /leading zero at offset 2001/],
    ["2.5", /offset 2001 is not an integer/],
    ["-3", /negative number at offset 2001/],
    ["x", /expected a number from 0 to 255 at offset 2001, found "x"/],
    ["1 ", /expected "," or "]" at offset 2003, the text ends/],
  ])("refuses %j after a thousand good values, naming its offset", (bad, message) => {
    const input = `[${"7,".repeat(1000)}${bad}${bad.endsWith(" ") ? "" : ",1]"}`;
    expect(() => decodeByteArray(utf8(input))).toThrow(message);
  });
});

describe("list of byte arrays", () => {
  test.each([
    ["[]", []],
    [" [ ] ", []],
    ["[[]]", [new Uint8Array(0)]],
    ["[[1,2],[],[255]]", [Uint8Array.of(1, 2), new Uint8Array(0), Uint8Array.of(255)]],
    ["[ [0] ,\n [9, 10] ]", [Uint8Array.of(0), Uint8Array.of(9, 10)]],
    [`[[${"1, ".repeat(50)}2]]`, [Uint8Array.from({ length: 51 }, (_, i) => (i < 50 ? 1 : 2))]],
  ])("decodes %j", (input, expected) => {
    expect(decodeByteArrayList(utf8(input))).toEqual(expected);
  });

  test("keeps each array apart when they are large", () => {
    const images = [pseudoRandomBytes(5000, 1), pseudoRandomBytes(7000, 2), pseudoRandomBytes(3, 3)];
    const json = utf8(JSON.stringify(images.map((image) => Array.from(image))));
    expect(decodeByteArrayList(json)).toEqual(images);
  });

  test.each([
    ["null", /expected "\["/],
    ["[1]", /expected "\["/],
    ["[[1],", /ends/],
    ["[[1]", /ends/],
    ["[[1] [2]]", /expected "," or "]"/],
    ["[[256]]", /above 255/],
    ["[[1]]]", /expected the end/],
  ])("refuses %j", (input, message) => {
    expect(() => decodeByteArrayList(utf8(input))).toThrow(message);
  });
});

describe("request body", () => {
  test("without bytes it is the plain JSON text", () => {
    const args = { id: 'a"b', limit: 20, none: null, skipped: undefined, list: [1, "x"] };
    expect(encodeJsonBody(args)).toBe(JSON.stringify(args));
  });

  test("bytes anywhere inside are written as arrays of numbers, the rest as JSON does", () => {
    const args = {
      pngBytes: Uint8Array.of(137, 80, 78, 71),
      title: "Zürich 🖼",
      skipped: undefined,
      images: [Uint8Array.of(1), new Uint8Array(0), undefined],
      nested: { data: allValues.subarray(254), flag: true },
      when: new Date(0),
    };
    const body = encodeJsonBody(args);
    expect(body).toBeInstanceOf(Uint8Array);
    expect(JSON.parse(text(body as Uint8Array))).toEqual({
      pngBytes: [137, 80, 78, 71],
      title: "Zürich 🖼",
      images: [[1], [], null],
      nested: { data: [254, 255], flag: true },
      when: "1970-01-01T00:00:00.000Z",
    });
  });

  test("a large byte member is exact", () => {
    const data = pseudoRandomBytes(300_000);
    const body = encodeJsonBody({ data, path: "/tmp/x.png" });
    expect(text(body as Uint8Array)).toBe(JSON.stringify({ data: Array.from(data), path: "/tmp/x.png" }));
  });
});

describe("number lists as bytes", () => {
  test("integers 0-255 are copied", () => {
    expect(toUint8Array([0, 128, 255])).toEqual(Uint8Array.of(0, 128, 255));
  });

  test.each([[[256]], [[-1]], [[1.5]], [[Number.NaN]]])("%j is refused instead of wrapped", (list) => {
    expect(() => toUint8Array(list)).toThrow(/not an integer from 0 to 255/);
  });
});
