// The colours, width and tool choices the user picked, kept for the next capture (in the pages'
// local storage, shared by every editor window of the program).
import { EditorDefaults } from "./defaults";

export interface RememberedStyle {
  /** By colour group: "shared", or the id of a tool with a colour of its own. */
  colors: Record<string, string>;
  strokeWidth: number;
  /** By tool id. */
  options: Record<string, string>;
}

const KEY = "quorvix.editor.style";
const COLOR = /^#[0-9a-f]{6}$/;

function fresh(): RememberedStyle {
  return { colors: {}, strokeWidth: EditorDefaults.defaultStrokeWidth, options: {} };
}

function stringsOf(value: unknown, valid: (s: string) => boolean): Record<string, string> {
  const out: Record<string, string> = {};
  if (typeof value !== "object" || value === null) return out;
  for (const [key, entry] of Object.entries(value)) if (typeof entry === "string" && valid(entry)) out[key] = entry;
  return out;
}

/** What was remembered; anything missing or malformed falls back to the defaults. */
export function loadStyle(storage: Pick<Storage, "getItem"> | undefined = globalThis.localStorage): RememberedStyle {
  const style = fresh();
  try {
    const value: unknown = JSON.parse(storage?.getItem(KEY) ?? "null");
    if (typeof value !== "object" || value === null) return style;
    const saved = value as Record<string, unknown>;
    style.colors = stringsOf(saved.colors, (c) => COLOR.test(c));
    style.options = stringsOf(saved.options, () => true);
    const widths: readonly number[] = EditorDefaults.strokeWidthOptions;
    if (typeof saved.strokeWidth === "number" && widths.includes(saved.strokeWidth)) style.strokeWidth = saved.strokeWidth;
  } catch {
    // Unreadable: the defaults.
  }
  return style;
}

export function saveStyle(style: RememberedStyle, storage: Pick<Storage, "setItem"> | undefined = globalThis.localStorage): void {
  try {
    storage?.setItem(KEY, JSON.stringify(style));
  } catch {
    // Storage full or refused: the choice holds for this window only.
  }
}
