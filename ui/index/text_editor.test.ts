// @vitest-environment happy-dom
import { beforeEach, describe, expect, it, vi } from "vitest";
import { openTextEditor, type TextEditRequest } from "./text_editor";

function open(overrides: Partial<TextEditRequest> = {}) {
  const onCommit = vi.fn();
  const onDiscard = vi.fn();
  const session = openTextEditor({
    left: 120,
    top: 80,
    fontSize: 20,
    color: "#ff0000",
    text: "Type here",
    look: "capture",
    onCommit,
    onDiscard,
    ...overrides,
  });
  const field = document.querySelector("textarea")!;
  return { session, field, onCommit, onDiscard };
}

function key(field: HTMLElement, init: KeyboardEventInit): KeyboardEvent {
  const e = new KeyboardEvent("keydown", { bubbles: true, cancelable: true, ...init });
  field.dispatchEvent(e);
  return e;
}

describe("editing a text in place", () => {
  beforeEach(() => document.body.replaceChildren());

  it("places a focused field over the shape with its whole text selected", () => {
    const { field } = open();
    expect(document.activeElement).toBe(field);
    expect([field.selectionStart, field.selectionEnd]).toEqual([0, "Type here".length]);
    const st = field.style;
    expect([st.position, st.left, st.top, st.fontSize, st.zIndex]).toEqual(["fixed", "120px", "80px", "20px", "10000"]);
    expect(st.border).toBe("2px dashed #3b82f6");
    expect([st.minWidth, st.minHeight, st.overflow, st.resize]).toEqual(["50px", "24px", "hidden", "none"]);
  });

  it("gives the canvas field its plainer look", () => {
    const { field } = open({ look: "canvas" });
    expect([field.style.fontFamily, field.style.minWidth, field.style.minHeight, field.style.overflow]).toEqual(["sans-serif", "60px", "", ""]);
  });

  it("commits on Enter, suppressing the line break, and removes the field", () => {
    const { field, onCommit } = open();
    field.value = "Hello";
    const e = key(field, { key: "Enter" });
    expect(e.defaultPrevented).toBe(true);
    expect(onCommit).toHaveBeenCalledWith("Hello");
    expect(field.isConnected).toBe(false);
  });

  it("lets Shift+Enter break the line", () => {
    const { field, onCommit } = open();
    const e = key(field, { key: "Enter", shiftKey: true });
    expect(e.defaultPrevented).toBe(false);
    expect(onCommit).not.toHaveBeenCalled();
  });

  it("stores Type here for an emptied text", () => {
    const { field, onCommit } = open({ text: "old" });
    field.value = "";
    key(field, { key: "Enter" });
    expect(onCommit).toHaveBeenCalledWith("Type here");
  });

  it("discards on Escape, and the blur of the removed field commits nothing", () => {
    const { field, onCommit, onDiscard } = open();
    field.value = "changed";
    key(field, { key: "Escape" });
    field.dispatchEvent(new FocusEvent("blur"));
    expect(onDiscard).toHaveBeenCalledTimes(1);
    expect(onCommit).not.toHaveBeenCalled();
    expect(field.isConnected).toBe(false);
  });

  it("commits once when the field loses the focus", () => {
    const { field, session, onCommit, onDiscard } = open();
    field.value = "two\nlines";
    field.dispatchEvent(new FocusEvent("blur"));
    key(field, { key: "Enter" });
    session.discard();
    expect(onCommit).toHaveBeenCalledTimes(1);
    expect(onCommit).toHaveBeenCalledWith("two\nlines");
    expect(onDiscard).not.toHaveBeenCalled();
  });
});
