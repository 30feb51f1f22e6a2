// Constants shared by the single-capture editor. The multi-image canvas keeps its own literals
// because its sizes are stage points rather than capture pixels.
export const EditorDefaults = {
  minDragDistance: 12,
  annotationColor: "#ff0000",
  strokeWidthOptions: [1, 2, 3, 4] as const,
  defaultStrokeWidth: 2,
  defaultFontSize: 20,
} as const;

export type { ToolId } from "./shapes/tool";

/** Text a new text annotation starts with, and what an emptied text falls back to. */
export const PLACEHOLDER_TEXT = "Type here";

export const MULTI_DEFAULT_COLOR = "#ef4444";
export const MULTI_FONT_SIZE = 18;
