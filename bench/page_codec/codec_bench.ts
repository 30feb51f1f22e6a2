// Measures the page-side byte-array codec against the obvious JSON.stringify / JSON.parse way, on
// a 5 MiB random buffer (random bytes are the worst case: mostly three digits per value). Runs in
// any JavaScript engine with performance.now(): the program's WebKit pages and node alike.
import { decodeByteArray, encodeByteArray } from "../../ui/shared/bytes";

const SIZE = 5 * 1024 * 1024;
const RUNS = 9;

function randomBytes(n: number): Uint8Array {
  const out = new Uint8Array(n);
  // getRandomValues fills at most 65536 bytes per call.
  for (let i = 0; i < n; i += 65536) crypto.getRandomValues(out.subarray(i, Math.min(n, i + 65536)));
  return out;
}

function median(values: number[]): number {
  const sorted = [...values].sort((a, b) => a - b);
  const mid = sorted.length >> 1;
  return sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
}

// The result of every run feeds a checksum so no engine can drop the work as unused.
let sink = 0;

interface Timing {
  median: number;
  best: number;
}

// One untimed run first so the engine has compiled the code, then the timed runs back to back.
// The best run shows the cost without garbage collection; the median includes its fair share.
async function time(run: () => number): Promise<Timing> {
  sink = (sink + run()) | 0;
  const times: number[] = [];
  for (let k = 0; k < RUNS; k++) {
    // Give the page's event loop (and a WebDriver script timeout) a breath between runs.
    await new Promise((resolve) => setTimeout(resolve, 0));
    const start = performance.now();
    sink = (sink + run()) | 0;
    times.push(performance.now() - start);
  }
  return { median: median(times), best: Math.min(...times) };
}

function sameBytes(a: Uint8Array, b: Uint8Array): boolean {
  if (a.length !== b.length) return false;
  for (let i = 0; i < a.length; i++) if (a[i] !== b[i]) return false;
  return true;
}

function line(label: string, t: Timing): string {
  const mibs = SIZE / (1024 * 1024) / (t.median / 1000);
  const figures = `${t.median.toFixed(1).padStart(7)} ms ${mibs.toFixed(1).padStart(7)} MiB/s`;
  return `${label.padEnd(38)} ${figures}   (best ${t.best.toFixed(1)} ms)`;
}

function ratio(baseline: Timing, ours: Timing): string {
  return `${(baseline.median / ours.median).toFixed(1)}x (best to best ${(baseline.best / ours.best).toFixed(1)}x)`;
}

export async function runCodecBench(): Promise<string> {
  const bytes = randomBytes(SIZE);
  const asText = JSON.stringify(Array.from(bytes));
  const asUtf8 = new TextEncoder().encode(asText);

  const ours = encodeByteArray(bytes);
  const decoded = decodeByteArray(asUtf8);
  if (new TextDecoder().decode(ours) !== asText || !decoded || !sameBytes(decoded, bytes)) {
    return "codec bench: the codec's output differs from JSON's; not timed";
  }

  const baselineEncode = await time(() => JSON.stringify(Array.from(bytes)).length);
  const ourEncode = await time(() => encodeByteArray(bytes).length);
  const baselineDecode = await time(() => Uint8Array.from(JSON.parse(asText) as number[]).length);
  // What response.json() would add: our decoder starts from the reply's bytes, this baseline from
  // a string that someone had to decode first.
  const utf8Decoder = new TextDecoder();
  const baselineFromReply = await time(() => Uint8Array.from(JSON.parse(utf8Decoder.decode(asUtf8)) as number[]).length);
  const ourDecode = await time(() => decodeByteArray(asUtf8)?.length ?? 0);

  return [
    `byte-array codec, ${SIZE} random bytes (${asUtf8.length} bytes of JSON), median of ${RUNS} runs after a warm-up`,
    line("encode: JSON.stringify(Array.from)", baselineEncode),
    line("encode: encodeByteArray", ourEncode),
    `encode speed-up: ${ratio(baselineEncode, ourEncode)}`,
    line("decode: Uint8Array.from(JSON.parse)", baselineDecode),
    line("decode: the same after TextDecoder", baselineFromReply),
    line("decode: decodeByteArray", ourDecode),
    `decode speed-up: ${ratio(baselineDecode, ourDecode)}`,
    `decode speed-up, both from the reply bytes: ${ratio(baselineFromReply, ourDecode)}`,
    `(checksum ${sink})`,
  ].join("\n");
}
