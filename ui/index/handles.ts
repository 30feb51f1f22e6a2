// Selection handles are part of the annotation layer but never part of a rendered picture.
import type Konva from "konva";

/** Renders with the handles out of the picture; what they hold stays selected. */
export function renderWithoutHandles<T>(handles: Konva.Transformer, render: () => T): T {
  const holding = handles.nodes().length > 0;
  if (holding) handles.visible(false);
  try {
    return render();
  } finally {
    if (holding) handles.visible(true);
  }
}
