// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { showToast } from "./toast";

function toasts(): HTMLElement[] {
  return Array.from(document.querySelectorAll<HTMLElement>("#toast-container .quorvix-toast"));
}

describe("showToast", () => {
  beforeEach(() => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "requestAnimationFrame", "Date"] });
    document.body.replaceChildren();
  });
  afterEach(() => vi.useRealTimers());

  it("creates its container once and stacks newer toasts below older ones", () => {
    showToast("first");
    showToast("second", "error");
    expect(document.querySelectorAll("#toast-container")).toHaveLength(1);
    expect(toasts().map((t) => t.textContent)).toEqual(["first", "second"]);
    expect(toasts().map((t) => t.className)).toEqual(["quorvix-toast", "quorvix-toast error"]);
  });

  it("shows the message as text, never as markup", () => {
    showToast('<img src=x onerror="alert(1)">');
    const toast = toasts()[0];
    expect(toast.querySelector("img")).toBeNull();
    expect(toast.querySelector("span")!.textContent).toBe('<img src=x onerror="alert(1)">');
  });

  it("puts a link after the message that opens without access to this page", () => {
    showToast("Uploaded!", "success", { url: "https://example.test/c/1", text: "Open" });
    const anchor = toasts()[0].lastElementChild as HTMLAnchorElement;
    expect(anchor.tagName).toBe("A");
    expect(anchor.getAttribute("href")).toBe("https://example.test/c/1");
    expect(anchor.textContent).toBe("Open");
    expect(anchor.target).toBe("_blank");
    expect(anchor.rel.split(" ")).toContain("noopener");
  });

  it("fades in on the next frame, fades out after five seconds and is gone 200 ms later", () => {
    showToast("hello");
    const toast = toasts()[0];
    expect(toast.classList.contains("shown")).toBe(false);
    vi.advanceTimersToNextFrame();
    expect(toast.classList.contains("shown")).toBe(true);
    vi.advanceTimersByTime(5000 - 16 - 1);
    expect(toast.classList.contains("shown")).toBe(true);
    vi.advanceTimersByTime(1);
    expect(toast.classList.contains("shown")).toBe(false);
    expect(toast.isConnected).toBe(true);
    vi.advanceTimersByTime(199);
    expect(toast.isConnected).toBe(true);
    vi.advanceTimersByTime(1);
    expect(toast.isConnected).toBe(false);
  });

  it("reuses a container the page already has", () => {
    const own = document.createElement("div");
    own.id = "toast-container";
    document.body.append(own);
    showToast("x");
    expect(own.children).toHaveLength(1);
  });
});
