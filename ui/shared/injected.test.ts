// @vitest-environment happy-dom
import { describe, expect, it, vi } from "vitest";

vi.stubGlobal(
  "fetch",
  vi.fn(() => Promise.resolve(new Response("null"))),
);
import { installExternalLinkHandler } from "./injected";

function clickOn(html: string, selector: string): { opened: string[]; prevented: boolean } {
  const opened: string[] = [];
  const doc = document.implementation.createHTMLDocument("links");
  doc.body.innerHTML = html;
  installExternalLinkHandler(doc, (url) => opened.push(url));
  const target = doc.querySelector(selector)!;
  let prevented = false;
  // Records the handler's decision, then keeps the test document from following any link itself.
  doc.addEventListener(
    "click",
    (event) => {
      prevented = event.defaultPrevented;
      event.preventDefault();
    },
    true,
  );
  target.dispatchEvent(new MouseEvent("click", { bubbles: true, cancelable: true }));
  return { opened, prevented };
}

describe("links that leave the program", () => {
  it.each([
    ['<a href="https://quorvix.com/c/1" target="_blank">x</a>', "a", ["https://quorvix.com/c/1"]],
    ['<a href="http://example.com/" target="_blank"><span id="in">x</span></a>', "#in", ["http://example.com/"]],
    ['<a href="mailto:help@quorvix.com" target="_blank">x</a>', "a", ["mailto:help@quorvix.com"]],
    ['<a href="tel:+100" target="_blank">x</a>', "a", ["tel:+100"]],
    ['<a href="https://quorvix.com/">same window</a>', "a", []],
    ['<a href="javascript:alert(1)" target="_blank">x</a>', "a", []],
    ['<a href="file:///etc/passwd" target="_blank">x</a>', "a", []],
    ['<button id="b">no link</button>', "#b", []],
  ])("%s", (html, selector, expected) => {
    const { opened, prevented } = clickOn(html, selector);
    expect(opened).toEqual(expected);
    expect(prevented).toBe(expected.length > 0);
  });
});
