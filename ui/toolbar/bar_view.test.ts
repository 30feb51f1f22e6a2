// @vitest-environment happy-dom
import { describe, expect, it, vi } from "vitest";
import { BarView } from "./bar_view";
import { DelayMenu } from "./delay_menu";

function bar(): BarView {
  document.body.innerHTML = '<div id="toolbar"></div>';
  return new BarView(document.getElementById("toolbar")!);
}

describe("the highlight of the button that started a capture", () => {
  it("is held back from the moment the bar leaves the screen until the pointer moves over it again", () => {
    const view = bar();
    const region = view.byId<HTMLButtonElement>("tb-region");
    region.focus();
    view.forgetHover();
    expect(view.bar.classList.contains("hover-stale")).toBe(true);
    expect(document.activeElement).not.toBe(region);

    region.dispatchEvent(new PointerEvent("pointermove", { bubbles: true }));
    expect(view.bar.classList.contains("hover-stale")).toBe(false);
  });

  it("is not brought back by a move the view replays at the place the pointer pressed the button", () => {
    const view = bar();
    const region = view.byId<HTMLButtonElement>("tb-region");
    const move = (x: number, y: number) => region.dispatchEvent(new PointerEvent("pointermove", { bubbles: true, clientX: x, clientY: y }));
    move(40, 20);
    view.forgetHover();
    move(40, 20);
    expect(view.bar.classList.contains("hover-stale")).toBe(true);
    move(41, 20);
    expect(view.bar.classList.contains("hover-stale")).toBe(false);
  });
});

describe("the Done button and the mode buttons", () => {
  it("follow the controller through a session of captures", () => {
    const view = bar();
    const steps = [
      { state: { mode: "single", collectedCount: 0 }, active: "tb-mode-single", done: null, changed: false },
      { state: { mode: "multi", collectedCount: 0 }, active: "tb-mode-multi", done: null, changed: false },
      { state: { mode: "multi", collectedCount: 1 }, active: "tb-mode-multi", done: "1", changed: true },
      { state: { mode: "multi", collectedCount: 3 }, active: "tb-mode-multi", done: "3", changed: false },
      { state: { mode: "single", collectedCount: 3 }, active: "tb-mode-single", done: null, changed: true },
      { state: { mode: "multi", collectedCount: 3 }, active: "tb-mode-multi", done: "3", changed: true },
      { state: { mode: "single", collectedCount: 0 }, active: "tb-mode-single", done: null, changed: true },
    ] as const;
    for (const [i, step] of steps.entries()) {
      const changed = view.showState(step.state);
      const active = [...document.querySelectorAll(".active")].map((e) => e.id);
      const done = view.done.hidden ? null : document.getElementById("tb-done-count")!.textContent;
      expect({ step: i, active, done, changed }).toEqual({ step: i, active: [step.active], done: step.done, changed: step.changed });
    }
  });
});

describe("the delay menu", () => {
  function menuOf(view: BarView) {
    const clock = view.byId("tb-delayed");
    clock.getBoundingClientRect = () => new DOMRect(180, 4, 30, 32);
    const choose = vi.fn();
    const changed = vi.fn();
    const menu = new DelayMenu(clock, { choose, changed });
    return { menu, choose, changed, element: () => document.getElementById("delay-menu") };
  }

  it("hangs 4 points under the clock button and starts the chosen delay once closed", () => {
    const { menu, choose, changed, element } = menuOf(bar());
    menu.open();
    expect([element()!.style.left, element()!.style.top, menu.lift]).toEqual(["180px", "40px", 0]);
    expect([...element()!.querySelectorAll("button")].map((b) => [b.textContent, b.dataset.delay])).toEqual([
      ["3s", "3"],
      ["5s", "5"],
      ["10s", "10"],
    ]);
    element()!.querySelector<HTMLButtonElement>('[data-delay="5"]')!.click();
    expect(element()).toBeNull();
    expect(choose).toHaveBeenCalledWith(5);
    expect(changed).toHaveBeenCalledTimes(2);
  });

  it.each([
    { spaceBelow: 72, top: "40px", lift: 0 },
    { spaceBelow: 71, top: "0px", lift: 32 },
  ])("with $spaceBelow points to the screen's bottom, opens at $top with the bar lifted by $lift", ({ spaceBelow, top, lift }) => {
    const { menu, element } = menuOf(bar());
    const measured = vi.spyOn(HTMLElement.prototype, "getBoundingClientRect").mockImplementation(function (this: HTMLElement) {
      return this.id === "delay-menu" ? new DOMRect(0, 0, 110, 32) : new DOMRect(180, 4, 30, 32);
    });
    menu.open(spaceBelow);
    measured.mockRestore();
    expect([element()!.style.top, menu.lift]).toEqual([top, lift]);
    menu.close();
    expect([menu.isOpen, menu.lift, menu.box(), element()]).toEqual([false, 0, null, null]);
  });
});
