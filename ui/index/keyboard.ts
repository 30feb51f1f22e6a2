// The single-capture editor's shortcuts, decided from a key event alone so the table is testable.

type EditorKeyCommand = "undo" | "redo" | "save" | "delete" | "zoom-in" | "zoom-out" | "zoom-reset";

interface KeyContext {
  hasSelection: boolean;
  canSave: boolean;
  /** A dialog (connect, conflict) is open: it alone takes keys. */
  dialogOpen?: boolean;
}

interface KeyLike {
  key: string;
  ctrlKey: boolean;
  metaKey: boolean;
  shiftKey: boolean;
  target: EventTarget | null;
}

const TEXT_INPUT_TYPES = new Set(["text", "password", "search", "email", "url", "tel", "number", ""]);

/** Whether keys typed now edit a field the user is writing in (the in-place text editor, a token field). */
export function isTextField(target: EventTarget | null): boolean {
  if (!target || typeof (target as Element).tagName !== "string") return false;
  const el = target as HTMLElement;
  const tag = el.tagName.toLowerCase();
  if (tag === "textarea") return true;
  if (tag === "input") return TEXT_INPUT_TYPES.has((el.getAttribute("type") ?? "").toLowerCase());
  return el.isContentEditable === true;
}

/** Ctrl/Cmd with plus (also "=" and the keypad's), minus or 0; Shift may be needed to type a plus. */
function zoomCommand(key: string): EditorKeyCommand | null {
  if (key === "+" || key === "=") return "zoom-in";
  if (key === "-" || key === "_") return "zoom-out";
  if (key === "0") return "zoom-reset";
  return null;
}

export function editorKeyCommand(e: KeyLike, ctx: KeyContext): EditorKeyCommand | null {
  if (ctx.dialogOpen) return null;
  const mod = e.ctrlKey || e.metaKey;
  const key = e.key.toLowerCase();
  if (mod && !isTextField(e.target)) {
    const zoom = zoomCommand(e.key);
    if (zoom) return zoom;
  }
  const inField = isTextField(e.target);
  // Undo and redo inside a field undo the typing, not the document: otherwise Ctrl+Z while editing
  // a text in place would rebuild the scene under the open editor.
  if (mod && key === "z" && !inField) return e.shiftKey ? "redo" : "undo";
  if (mod && key === "s" && !e.shiftKey && ctx.canSave) return "save";
  if ((e.key === "Delete" || e.key === "Backspace") && ctx.hasSelection && !inField) return "delete";
  return null;
}

/** The tool a plain letter key picks (no modifier, not typed into a field, no dialog open), if any. */
export function toolKey(e: KeyLike & { altKey?: boolean }, ctx: { dialogOpen?: boolean }, letters: readonly string[]): string | null {
  if (ctx.dialogOpen || e.ctrlKey || e.metaKey || e.altKey || isTextField(e.target)) return null;
  const key = e.key.toLowerCase();
  return key.length === 1 && letters.includes(key) ? key : null;
}
