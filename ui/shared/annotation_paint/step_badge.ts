// Numbered steps: a round badge in the record's colour with its number in white. The number is the
// record's place among the steps of the document, so deleting one renumbers the rest.
import { num, type PaintEnv, type Props, str } from "./paint";

export const STEP_COLOR = "#ff0000";
export const DEFAULT_STEP_RADIUS = 14;

export function paintStepBadge(ctx: CanvasRenderingContext2D, props: Props, env: PaintEnv): void {
  const r = Math.max(1, num(props.radius, DEFAULT_STEP_RADIUS));
  const x = num(props.x, 0);
  const y = num(props.y, 0);
  ctx.save();
  ctx.beginPath();
  ctx.arc(x, y, r, 0, Math.PI * 2);
  ctx.closePath();
  ctx.fillStyle = str(props.fill, STEP_COLOR);
  ctx.fill();
  ctx.lineWidth = r * 0.12;
  ctx.strokeStyle = "#ffffff";
  ctx.stroke();
  const label = String(env.ordinal);
  ctx.fillStyle = "#ffffff";
  ctx.font = `bold ${Math.round(r * (label.length > 1 ? 0.95 : 1.15))}px Arial, sans-serif`;
  ctx.textAlign = "center";
  ctx.textBaseline = "middle";
  ctx.fillText(label, x, y + r * 0.05);
  ctx.restore();
}
