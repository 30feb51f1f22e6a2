import { describe, expect, it, vi } from "vitest";
import { PageResources } from "./page_resources";

function setup() {
  let nextTimer = 1;
  const sources = {
    listen: vi.fn((_event: string, _handler: (payload: unknown) => void) => vi.fn()),
    createObjectUrl: vi.fn((bytes: Uint8Array) => `blob:${bytes.length}-${nextTimer++}`),
    revokeObjectUrl: vi.fn(),
    setTimer: vi.fn((_callback: () => void, _ms: number) => nextTimer++),
    clearTimer: vi.fn(),
  };
  return { sources, resources: new PageResources(sources) };
}

describe("what the editor page holds", () => {
  it("counts what is live, and a release lets go of each subscription, timer, object URL and picture once", () => {
    const { sources, resources } = setup();
    const stopOne = resources.listen("a", () => {});
    resources.listen("b", () => {});
    const url = resources.objectUrl(new Uint8Array(4));
    resources.objectUrl(new Uint8Array(8));
    void resources.wait(200);
    const dropFirst = vi.fn();
    const dropSecond = vi.fn();
    const firstWent = resources.holdPicture(dropFirst);
    resources.holdPicture(dropSecond);
    expect(resources.live()).toEqual({ listeners: 2, timers: 1, objectUrls: 2, fullPictures: 2 });

    stopOne();
    stopOne();
    resources.revoke(url);
    resources.revoke(url);
    resources.revoke("blob:not-ours");
    firstWent();
    firstWent();
    expect(resources.live()).toEqual({ listeners: 1, timers: 1, objectUrls: 1, fullPictures: 1 });
    expect(sources.listen.mock.results[0].value).toHaveBeenCalledTimes(1);
    expect(sources.revokeObjectUrl.mock.calls).toEqual([[url]]);

    resources.release();
    expect(resources.live()).toEqual({ listeners: 0, timers: 0, objectUrls: 0, fullPictures: 0 });
    expect(sources.listen.mock.results[1].value).toHaveBeenCalledTimes(1);
    expect(sources.clearTimer).toHaveBeenCalledWith(sources.setTimer.mock.results[0].value);
    expect(sources.revokeObjectUrl).toHaveBeenCalledTimes(2);
    // A picture the page let go of itself is not dropped again; the one still held is, once.
    expect(dropFirst).not.toHaveBeenCalled();
    expect(dropSecond).toHaveBeenCalledTimes(1);
  });

  it("resolves a wait when its timer fires and forgets the timer", async () => {
    const { sources, resources } = setup();
    const waited = resources.wait(200);
    expect(sources.setTimer.mock.calls[0][1]).toBe(200);
    sources.setTimer.mock.calls[0][0]();
    await waited;
    expect(resources.live().timers).toBe(0);
  });

  it("after a release takes nothing new: subscriptions and timers are refused, a new object URL is revoked and a picture dropped at once", () => {
    const { sources, resources } = setup();
    resources.release();
    resources.listen("a", () => {});
    void resources.wait(200);
    const url = resources.objectUrl(new Uint8Array(4));
    const drop = vi.fn();
    resources.holdPicture(drop);
    expect(sources.listen).not.toHaveBeenCalled();
    expect(sources.setTimer).not.toHaveBeenCalled();
    expect(sources.revokeObjectUrl.mock.calls).toEqual([[url]]);
    expect(drop).toHaveBeenCalledTimes(1);
    expect(resources.live()).toEqual({ listeners: 0, timers: 0, objectUrls: 0, fullPictures: 0 });
  });
});
