// The select tool: makes nothing, picks and moves what is there.
import { toolIcon, type ToolDef } from "./tool";

export const selectTool: ToolDef = {
  id: "select",
  title: "Select",
  icon: toolIcon('<path d="M5 3l6 17 2.4-7.1L20.5 10.6z"/><path d="M13.4 12.9l5.6 5.6"/>'),
  key: "v",
  onCanvas: true,
};
