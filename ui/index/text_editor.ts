// Editing a text annotation in place: a text field laid over the hidden shape. The field settles
// exactly once, by committing (Enter, or leaving it) or discarding (Escape).
import { PLACEHOLDER_TEXT } from "./defaults";

export interface TextEditRequest {
  /** Page position of the shape's top-left corner, in CSS pixels. */
  left: number;
  top: number;
  /** The shape's font size on screen, in points. */
  fontSize: number;
  color: string;
  text: string;
  /** The capture editor's field is sized to the text; the canvas field is plainer. */
  look: "capture" | "canvas";
  onCommit(text: string): void;
  onDiscard(): void;
}

export interface TextEditSession {
  /** Settles the field as if it had lost the focus. */
  commit(): void;
  discard(): void;
}

const SYSTEM_FONTS = '-apple-system, BlinkMacSystemFont, "Segoe UI", Roboto, sans-serif';

export function openTextEditor(request: TextEditRequest): TextEditSession {
  const field = document.createElement("textarea");
  field.className = "text-edit-field";
  field.value = request.text;
  const style = field.style;
  style.position = "fixed";
  style.left = `${request.left}px`;
  style.top = `${request.top}px`;
  style.fontSize = `${request.fontSize}px`;
  style.color = request.color;
  style.background = "transparent";
  style.border = "2px dashed #3b82f6";
  style.outline = "none";
  style.resize = "none";
  style.padding = "2px";
  style.zIndex = "10000";
  if (request.look === "capture") {
    style.fontFamily = SYSTEM_FONTS;
    style.overflow = "hidden";
    style.minWidth = "50px";
    style.minHeight = `${request.fontSize + 4}px`;
    style.margin = "0";
  } else {
    style.fontFamily = "sans-serif";
    style.minWidth = "60px";
  }

  let settled = false;
  const settle = (commit: boolean): void => {
    if (settled) return;
    settled = true;
    // Removing a focused field blurs it; the flag above keeps that blur from committing again.
    field.remove();
    if (commit) request.onCommit(field.value === "" ? PLACEHOLDER_TEXT : field.value);
    else request.onDiscard();
  };

  field.addEventListener("keydown", (e) => {
    if (e.key === "Enter" && !e.shiftKey) {
      e.preventDefault();
      settle(true);
    } else if (e.key === "Escape") {
      e.preventDefault();
      settle(false);
    }
  });
  field.addEventListener("blur", () => settle(true));

  document.body.append(field);
  field.focus();
  field.select();
  return { commit: () => settle(true), discard: () => settle(false) };
}
