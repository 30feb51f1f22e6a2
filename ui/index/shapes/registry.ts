// The one list of the editor's tools and the kinds of annotation they make. A new kind is a file of
// its own in this folder plus one line here; the scenes, the tool bars and the record reader take
// everything else from here.
import { arrowTool } from "./arrow";
import { cropTool } from "./crop";
import { highlightTool } from "./highlight";
import type { ShapeKind } from "./kind";
import { rectTool } from "./rect";
import { redactTool } from "./redact";
import { selectTool } from "./select";
import { stepTool } from "./step";
import { textTool } from "./text";
import type { ToolDef } from "./tool";

/** Tool bar order. */
export const TOOLS: readonly ToolDef[] = [selectTool, arrowTool, rectTool, textTool, redactTool, highlightTool, stepTool, cropTool];

const KINDS: readonly ShapeKind[] = TOOLS.flatMap((tool) => (tool.makes ? [tool.makes] : []));

/** The kind drawing records of `type`, or undefined for a type this editor does not draw. */
export function kindOf(type: string): ShapeKind | undefined {
  return KINDS.find((kind) => kind.type === type);
}

/** The tool with `id`; an unknown id is the select tool. */
export function toolById(id: string): ToolDef {
  return TOOLS.find((tool) => tool.id === id) ?? selectTool;
}

/** The tool a letter picks (case ignored), if any. */
export function toolForKey(key: string): ToolDef | undefined {
  const letter = key.toLowerCase();
  return TOOLS.find((tool) => tool.key === letter);
}
