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
  /** The letter that picks the tool, shown in its title. */
  readonly key: string;
  /** Whether the multi-image canvas offers the tool (its shapes go to the service as they are). */
  readonly onCanvas: boolean;
  /** A tool with a colour of its own (a marker's yellow) keeps it apart from the shared colour. */
  readonly ownColor?: string;
  /** A list of choices shown while the tool is current (how a redaction hides). */
  readonly options?: readonly { value: string; label: string }[];
}

/** The button's title: the tool's name and the letter that picks it. */
export function toolTitle(tool: ToolDef): string {
  return `${tool.title} (${tool.key.toUpperCase()})`;
}

export function toolIcon(body: string): string {
  return `<svg width="16" height="16" viewBox="0 0 24 24" fill="none" stroke="currentColor" stroke-width="2" stroke-linecap="round" stroke-linejoin="round" aria-hidden="true">${body}</svg>`;
}

export type ToolId = string;
