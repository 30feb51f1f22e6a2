// What a capture looks like when its pixels leave the program for the cloud service. The service draws
// the layers it knows (arrows, rectangles, texts) over the image; everything else the user drew
// (redactions, highlights, numbered steps) is burned into the image sent, so the web pages show
// what the user saw and the pixels under a redaction never reach the service. A crop cuts the picture
// down and moves the layers with it. Every road that sends
// a capture's pixels (the editor's upload, the upload worker, the dashboard's bulk actions) goes
// through `pictureForService`.
import { type Props, SERVICE_LAYER_TYPES } from "./annotation_paint/paint";
import { CROP_TYPE, cropArea, shiftedInto } from "./annotation_paint/crop";
import { PAINTERS } from "./annotation_paint/painters";

/** A record of the annotation document, as far as this module reads it. */
interface StoredRecord {
  type: string;
  props?: unknown;
}

interface OutgoingPicture<R extends StoredRecord = StoredRecord> {
  /** PNG bytes: the capture itself when nothing needs burning in, else the capture with it burned in. */
  png: Uint8Array;
  /** The records the service draws itself, in document order. */
  layers: R[];
}

/** Absent, unreadable or non-array text all mean "no annotations"; non-object entries are skipped. */
export function parseRecords(json: string | null | undefined): StoredRecord[] {
  if (typeof json !== "string") return [];
  try {
    const value: unknown = JSON.parse(json);
    if (!Array.isArray(value)) return [];
    return value.filter((item): item is StoredRecord => typeof item === "object" && item !== null && !Array.isArray(item));
  } catch {
    return [];
  }
}

function propsOf(record: StoredRecord): Props {
  const props: unknown = record.props;
  return typeof props === "object" && props !== null && !Array.isArray(props) ? (props as Props) : {};
}

/** Whether the pixels sent differ from the capture's own: something to burn in, or a crop. */
export function needsBurnIn(records: readonly StoredRecord[]): boolean {
  return records.some((r) => PAINTERS[r.type] !== undefined || r.type === CROP_TYPE);
}

async function encodePng(canvas: HTMLCanvasElement): Promise<Uint8Array> {
  const blob = await new Promise<Blob | null>((resolve) => canvas.toBlob(resolve, "image/png"));
  if (!blob) throw new Error("Could not encode the capture");
  return new Uint8Array(await blob.arrayBuffer());
}

/** Paints the burned kinds of `records` over the capture in `source`, in document order. */
function paintBurnedKinds(ctx: CanvasRenderingContext2D, source: CanvasImageSource, image: { width: number; height: number }, records: readonly StoredRecord[]): void {
  const ordinals = new Map<string, number>();
  for (const record of records) {
    const ordinal = (ordinals.get(record.type) ?? 0) + 1;
    ordinals.set(record.type, ordinal);
    PAINTERS[record.type]?.(ctx, propsOf(record), { source, image, ordinal });
  }
}

/**
 * The picture and layers to send for a capture (`png`, its own pixels) with its annotation document
 * (records, or the stored JSON text). Fails when the capture cannot be decoded and something has to
 * be burned in: sending it bare would send what the user redacted.
 */
export async function pictureForService<R extends StoredRecord>(png: Uint8Array, document: readonly R[] | string | null): Promise<OutgoingPicture<R>> {
  const records = (typeof document === "string" || document === null ? parseRecords(document) : [...document]) as R[];
  let layers = records.filter((r) => SERVICE_LAYER_TYPES.includes(r.type));
  if (!needsBurnIn(records)) return { png, layers };
  // Decoded through an image element: an ImageBitmap's pixels are not given back by close() in this
  // web view, and the upload worker runs in the toolbar's page all day.
  let bitmap: HTMLImageElement;
  const url = URL.createObjectURL(new Blob([png as BlobPart], { type: "image/png" }));
  try {
    bitmap = new Image();
    bitmap.src = url;
    await bitmap.decode();
  } catch {
    throw new Error("Could not read capture");
  } finally {
    URL.revokeObjectURL(url);
  }
  const image = { width: bitmap.naturalWidth, height: bitmap.naturalHeight };
  const area = cropArea(records, image) ?? { x: 0, y: 0, ...image };
  const canvas = globalThis.document.createElement("canvas");
  canvas.width = area.width;
  canvas.height = area.height;
  const ctx = canvas.getContext("2d")!;
  ctx.translate(-area.x, -area.y);
  ctx.drawImage(bitmap, 0, 0);
  paintBurnedKinds(ctx, bitmap, image, records);
  bitmap.removeAttribute("src");
  if (area.x !== 0 || area.y !== 0) layers = layers.map((layer) => shiftedInto(layer, area));
  return { png: await encodePng(canvas), layers };
}
