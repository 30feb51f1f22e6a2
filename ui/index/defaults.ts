// Constants shared by the single-capture editor. The multi-image canvas keeps its own literals
// because its sizes are stage points rather than capture pixels.
export const EditorDefaults = {
  minDragDistance: 12,
  annotationColor: "#ff0000",
  strokeWidthOptions: [1, 2, 3, 4] as const,
  defaultStrokeWidth: 2,
  defaultFontSize: 20,
} as const;

export type ToolId = "select" | "arrow" | "rect" | "text";

/** The four tools in tool bar order, with the titles their buttons show. */
export const TOOLS: readonly { id: ToolId; title: string }[] = [
  { id: "select", title: "Select" },
  { id: "arrow", title: "Arrow" },
  { id: "rect", title: "Rectangle" },
  { id: "text", title: "Text" },
];

/** Text a new text annotation starts with, and what an emptied text falls back to. */
export const PLACEHOLDER_TEXT = "Type here";

export const MULTI_DEFAULT_COLOR = "#ef4444";
export const MULTI_FONT_SIZE = 18;
/** Arrow heads are this long and wide, in points on the multi canvas and in capture pixels otherwise. */
export const ARROW_HEAD = 10;
