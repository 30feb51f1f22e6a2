// 16 px line icons of the tool bars, drawn in the button's text colour.
import type { ToolId } from "./defaults";

function icon(body: string): string {
  return `<svg width="16" height="16" viewBox="0 0 24 24" fill="none" stroke="currentColor" stroke-width="2" stroke-linecap="round" stroke-linejoin="round" aria-hidden="true">${body}</svg>`;
}

export const TOOL_ICONS: Record<ToolId, string> = {
  select: icon('<path d="M5 3l6 17 2.4-7.1L20.5 10.6z"/><path d="M13.4 12.9l5.6 5.6"/>'),
  arrow: icon('<path d="M4 12h16"/><path d="M14 6l6 6-6 6"/>'),
  rect: icon('<rect x="4" y="4" width="16" height="16" rx="3"/>'),
  text: icon('<path d="M5 7V5h14v2"/><path d="M12 5v14"/><path d="M9 19h6"/>'),
};

export const UNDO_ICON = icon('<path d="M9 14L4 9l5-5"/><path d="M4 9h11a5 5 0 0 1 0 10h-3"/>');
export const REDO_ICON = icon('<path d="M15 14l5-5-5-5"/><path d="M20 9H9a5 5 0 0 0 0 10h3"/>');
export const DELETE_ICON = icon('<path d="M3 6h18"/><path d="M8 6V4h8v2"/><path d="M6 6l1 14h10l1-14"/><path d="M10 11v6M14 11v6"/>');
export const SAVE_ICON = icon('<path d="M5 3h11l5 5v11a2 2 0 0 1-2 2H5a2 2 0 0 1-2-2V5a2 2 0 0 1 2-2z"/><path d="M7 3v5h8"/><path d="M7 21v-7h10v7"/>');
