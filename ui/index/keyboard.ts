// The single-capture editor's shortcuts, decided from a key event alone so the table is testable.

export type EditorKeyCommand = "undo" | "redo" | "save" | "delete";

export interface KeyContext {
  hasSelection: boolean;
  canSave: boolean;
}

export interface KeyLike {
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

export function editorKeyCommand(e: KeyLike, ctx: KeyContext): EditorKeyCommand | null {
  const mod = e.ctrlKey || e.metaKey;
  const key = e.key.toLowerCase();
  const inField = isTextField(e.target);
  // Undo and redo inside a field undo the typing, not the document: otherwise Ctrl+Z while editing
  // a text in place would rebuild the scene under the open editor.
  if (mod && key === "z" && !inField) return e.shiftKey ? "redo" : "undo";
  if (mod && key === "s" && !e.shiftKey && ctx.canSave) return "save";
  if ((e.key === "Delete" || e.key === "Backspace") && ctx.hasSelection && !inField) return "delete";
  return null;
}
