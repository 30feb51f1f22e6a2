// Opens the in-place text field over a Konva text shape, hiding the shape while the field is open.
import type Konva from "konva";
import { openTextEditor, type TextEditRequest, type TextEditSession } from "./text_editor";

interface TextShapeEditHandlers {
  /** The shape already shows the new text. */
  onCommit(text: string): void;
  /** Runs after either outcome, once the shape is visible again. */
  onSettled(): void;
}

export function editTextShape(shape: Konva.Text, look: TextEditRequest["look"], handlers: TextShapeEditHandlers): TextEditSession {
  const layer = shape.getLayer();
  const box = shape.getStage()!.container().getBoundingClientRect();
  const at = shape.absolutePosition();
  shape.hide();
  layer?.batchDraw();
  const reveal = (): void => {
    shape.show();
    layer?.batchDraw();
    handlers.onSettled();
  };
  return openTextEditor({
    left: box.left + at.x,
    top: box.top + at.y,
    fontSize: shape.fontSize(),
    // A text's fill is always a colour, never a gradient.
    // eslint-disable-next-line @typescript-eslint/no-base-to-string
    color: String(shape.fill()),
    text: shape.text(),
    look,
    onCommit: (text) => {
      shape.text(text);
      reveal();
      handlers.onCommit(text);
    },
    onDiscard: reveal,
  });
}
