// Constants shared by the single-capture editor. The multi-image canvas keeps its own literals
// because its sizes are stage points rather than capture pixels.
export const EditorDefaults = {
  minDragDistance: 12,
  annotationColor: "#ff0000",
  strokeWidthOptions: [2, 4, 8] as const,
  defaultStrokeWidth: 2,
  defaultFontSize: 20,
} as const;

export type { ToolId } from "./shapes/tool";

/** The names the three widths are shown with, thinnest first. */
export const STROKE_WIDTH_NAMES = ["Thin", "Medium", "Thick"] as const;

/** The tool bar's palette: eight colours that read on light and dark captures. */
export const PALETTE: readonly { color: string; name: string }[] = [
  { color: "#ff0000", name: "Red" },
  { color: "#ff9800", name: "Orange" },
  { color: "#ffeb3b", name: "Yellow" },
  { color: "#22c55e", name: "Green" },
  { color: "#3b82f6", name: "Blue" },
  { color: "#a855f7", name: "Purple" },
  { color: "#000000", name: "Black" },
  { color: "#ffffff", name: "White" },
];

/** Text a new text annotation starts with, and what an emptied text falls back to. */
export const PLACEHOLDER_TEXT = "Type here";

export const MULTI_DEFAULT_COLOR = "#ef4444";
export const MULTI_FONT_SIZE = 18;
