// The kinds burned into the pixels, by record type. A kind the service does not draw is listed here
// with its painter, next to its editor shape in ui/index/shapes.
import { paintHighlight } from "./highlight";
import type { Painter } from "./paint";
import { paintRedaction } from "./redaction";
import { paintStepBadge } from "./step_badge";

export const PAINTERS: Readonly<Record<string, Painter>> = {
  redact: paintRedaction,
  highlight: paintHighlight,
  step: paintStepBadge,
};
