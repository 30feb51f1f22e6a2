// Highlights: a marker over text. The capture under the box is multiplied by the colour, so dark text
// stays dark and the paper takes the colour, whatever is drawn on other layers.
import { coveredPixels, type PaintEnv, type Props, str } from "./paint";

export const HIGHLIGHT_COLOR = "#ffeb3b";

export function paintHighlight(ctx: CanvasRenderingContext2D, props: Props, env: PaintEnv): void {
  const area = coveredPixels(props, env.image);
  if (!area || !env.source) return;
  ctx.save();
  ctx.beginPath();
  ctx.rect(area.x, area.y, area.width, area.height);
  ctx.clip();
  // The capture itself goes under the marker, so the multiplication never depends on what the
  // canvas behind holds (a transparent layer on screen, the capture in an export).
  ctx.drawImage(env.source, area.x, area.y, area.width, area.height, area.x, area.y, area.width, area.height);
  ctx.globalCompositeOperation = "multiply";
  ctx.fillStyle = str(props.fill, HIGHLIGHT_COLOR);
  ctx.fillRect(area.x, area.y, area.width, area.height);
  ctx.restore();
}
