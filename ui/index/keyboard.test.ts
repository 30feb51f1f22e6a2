// @vitest-environment happy-dom
import { describe, expect, it } from "vitest";
import { editorKeyCommand, isTextField } from "./keyboard";

function el(html: string): Element {
  const host = document.createElement("div");
  host.innerHTML = html;
  return host.firstElementChild!;
}

const body = () => document.body;
const textarea = () => el("<textarea></textarea>");

describe("editor shortcuts", () => {
  const selected = { hasSelection: true, canSave: true };
  it.each([
    ["Ctrl+Z", { key: "z", ctrlKey: true }, selected, "undo"],
    ["Cmd+Z", { key: "z", metaKey: true }, selected, "undo"],
    ["Ctrl+Shift+Z (upper-case key)", { key: "Z", ctrlKey: true, shiftKey: true }, selected, "redo"],
    ["Cmd+Shift+Z", { key: "z", metaKey: true, shiftKey: true }, selected, "redo"],
    ["Ctrl+S", { key: "s", ctrlKey: true }, selected, "save"],
    ["Ctrl+S without a save callback", { key: "s", ctrlKey: true }, { hasSelection: true, canSave: false }, null],
    ["Ctrl+Shift+S", { key: "S", ctrlKey: true, shiftKey: true }, selected, null],
    ["Delete with a selection", { key: "Delete" }, selected, "delete"],
    ["Backspace with a selection", { key: "Backspace" }, selected, "delete"],
    ["Backspace without a selection", { key: "Backspace" }, { hasSelection: false, canSave: true }, null],
    ["Z alone", { key: "z" }, selected, null],
    ["Escape", { key: "Escape" }, selected, null],
    ["Ctrl+plus", { key: "+", ctrlKey: true, shiftKey: true }, selected, "zoom-in"],
    ["Ctrl+= (plus without Shift)", { key: "=", ctrlKey: true }, selected, "zoom-in"],
    ["Ctrl+minus", { key: "-", ctrlKey: true }, selected, "zoom-out"],
    ["Ctrl+0", { key: "0", ctrlKey: true }, selected, "zoom-reset"],
    ["0 alone", { key: "0" }, selected, null],
  ])("%s", (_, keys, ctx, expected) => {
    const e = { ctrlKey: false, metaKey: false, shiftKey: false, target: body(), ...keys };
    expect(editorKeyCommand(e, ctx)).toBe(expected);
  });

  it.each([
    ["Backspace", { key: "Backspace" }, null],
    ["Delete", { key: "Delete" }, null],
    ["Ctrl+Z", { key: "z", ctrlKey: true }, null],
    ["Ctrl+S", { key: "s", ctrlKey: true }, "save"],
  ])("%s typed into a text field goes to the field", (_, keys, expected) => {
    const e = { ctrlKey: false, metaKey: false, shiftKey: false, target: textarea(), ...keys };
    expect(editorKeyCommand(e, selected)).toBe(expected);
  });
});

describe("behind an open dialog", () => {
  const behind = { hasSelection: true, canSave: true, dialogOpen: true };
  it.each([
    ["Ctrl+Z", { key: "z", ctrlKey: true }],
    ["Ctrl+Shift+Z", { key: "z", ctrlKey: true, shiftKey: true }],
    ["Ctrl+S", { key: "s", ctrlKey: true }],
    ["Delete", { key: "Delete" }],
    ["Backspace", { key: "Backspace" }],
    ["Ctrl+plus", { key: "+", ctrlKey: true }],
  ])("%s does nothing to the editor", (_, keys) => {
    const e = { ctrlKey: false, metaKey: false, shiftKey: false, target: body(), ...keys };
    expect(editorKeyCommand(e, behind)).toBeNull();
  });
});

describe("isTextField", () => {
  it.each([
    ["<textarea></textarea>", true],
    ['<input id="modal-token-input">', true],
    ['<input type="text">', true],
    ['<input type="password">', true],
    ['<div contenteditable="true"></div>', true],
    ['<input type="color">', false],
    ['<input type="checkbox">', false],
    ["<select><option>1px</option></select>", false],
    ["<button>x</button>", false],
    ["<div></div>", false],
  ])("%s -> %s", (html, expected) => {
    expect(isTextField(el(html))).toBe(expected);
  });

  it("treats the window or nothing as no field", () => {
    expect(isTextField(window)).toBe(false);
    expect(isTextField(null)).toBe(false);
  });
});
