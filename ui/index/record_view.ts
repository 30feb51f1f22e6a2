// How one annotation record looks on the stage at fit scale s: plain shape attributes, so the
// arithmetic and the defaults for missing keys are testable without a canvas. Each kind's own file
// (ui/index/shapes) says how it is drawn.
import type { Annotation } from "./annotation";
import type { ShapeAttrs, ViewPlace } from "./shapes/kind";
import { propsOf } from "./shapes/props";
import { kindOf } from "./shapes/registry";

interface RecordView {
  /** The record's type. */
  kind: string;
  attrs: ShapeAttrs & { id: string };
}

/** Shape attributes for a record, or null for a type the editor does not draw. */
export function viewOfRecord(record: Annotation, scale: number, place?: ViewPlace): RecordView | null {
  const kind = kindOf(record.type);
  if (!kind) return null;
  return { kind: record.type, attrs: { id: record.id, ...kind.view(propsOf(record), scale, place) } };
}
