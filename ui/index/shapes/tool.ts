// A tool of the tool bars: its button and what the pointer does with it. A tool that makes records
// names the kind it makes; whether a drag or a click makes one follows from that kind.
import type { ShapeKind } from "./kind";

export interface ToolDef {
  /** Kept in the button's `data-tool`. */
  readonly id: string;
  /** The button's title. */
  readonly title: string;
  /** 16 px line icon, drawn in the button's text colour. */
  readonly icon: string;
  /** The kind of record the tool makes; none for the select tool. */
  readonly makes?: ShapeKind;
}

export function toolIcon(body: string): string {
  return `<svg width="16" height="16" viewBox="0 0 24 24" fill="none" stroke="currentColor" stroke-width="2" stroke-linecap="round" stroke-linejoin="round" aria-hidden="true">${body}</svg>`;
}

export type ToolId = string;
