// @vitest-environment happy-dom
import { describe, expect, it } from "vitest";
import type { Bytes } from "../shared/commands";
import { SHOWN_CLASS, ThumbnailLoader, type Zone } from "./thumbnails";

type Changed = (entries: { target: Element; isIntersecting: boolean }[]) => void;

/** A loader whose reads wait until the test answers them, watched by observers the test drives. */
function harness(limits = { parallel: 2, kept: 100 }) {
  const pending = new Map<string, { resolve(bytes: Bytes): void; reject(error: unknown): void }>();
  const reads: string[] = [];
  const revoked: string[] = [];
  let urls = 0;
  const changed: Record<Zone, Changed> = { view: () => {}, ahead: () => {} };
  const watched = new Set<Element>();
  const loader = new ThumbnailLoader(
    {
      read: (filepath) =>
        new Promise<Bytes>((resolve, reject) => {
          reads.push(filepath);
          pending.set(filepath, { resolve, reject });
        }),
      createUrl: () => `blob:${++urls}`,
      revokeUrl: (url) => revoked.push(url),
      observe: (zone, callback) => {
        changed[zone] = callback;
        return { observe: (t) => watched.add(t), unobserve: (t) => watched.delete(t), disconnect: () => watched.clear() };
      },
    },
    limits,
  );
  const frames = new Map<string, { frame: HTMLElement; img: HTMLImageElement }>();
  const settle = () => new Promise((resolve) => setTimeout(resolve, 0));
  return {
    loader,
    reads,
    revoked,
    watched,
    frames,
    add(...paths: string[]) {
      this.attach(paths, false);
    },
    /** Cards of a first screen: read at once, before any observer tells. */
    addNear(...paths: string[]) {
      this.attach(paths, true);
    },
    attach(paths: string[], near: boolean) {
      for (const path of paths) {
        const frame = document.createElement("div");
        const img = document.createElement("img");
        frames.set(path, { frame, img });
        loader.attach(frame, img, path, near);
      }
    },
    /** The cards come into view (and so ahead too) or leave both. */
    async show(paths: string[], visible = true) {
      const entries = paths.map((p) => ({ target: frames.get(p)!.frame, isIntersecting: visible }));
      changed.ahead(entries);
      changed.view(entries);
      await settle();
    },
    /** The cards come within a screen of the view, or leave that reach. */
    async near(paths: string[], near = true) {
      changed.ahead(paths.map((p) => ({ target: frames.get(p)!.frame, isIntersecting: near })));
      await settle();
    },
    async answer(path: string, ok = true) {
      const read = pending.get(path)!;
      pending.delete(path);
      if (ok) read.resolve(new Uint8Array([1]));
      else read.reject("Failed to read file");
      await settle();
    },
    src: (path: string) => frames.get(path)!.img.getAttribute("src"),
  };
}

describe("thumbnail loader", () => {
  it("reads nothing until a card comes into view, then two at a time in the order they came", async () => {
    const t = harness();
    t.add("a", "b", "c", "d");
    expect(t.reads).toEqual([]);
    await t.show(["c", "a", "b"]);
    expect(t.reads).toEqual(["c", "a"]);
    await t.answer("c");
    expect(t.reads).toEqual(["c", "a", "b"]);
    expect(t.src("c")).toBe("blob:1");
    expect(t.src("d")).toBeNull();
  });

  it("reads a card ahead of the view before it comes in, yet the cards in view first", async () => {
    const t = harness({ parallel: 1, kept: 100 });
    t.add("a", "b", "c", "d", "e");
    await t.near(["a", "b", "c"]);
    expect(t.reads).toEqual(["a"]);
    // d and e scroll into view while a is read: they go before b and c, which are only ahead.
    await t.show(["d", "e"]);
    await t.answer("a");
    await t.answer("d");
    await t.answer("e");
    expect(t.reads).toEqual(["a", "d", "e", "b"]);
    await t.answer("b");
    expect(t.reads).toEqual(["a", "d", "e", "b", "c"]);
  });

  it("gives back the picture of a card out of reach beyond the limit, never one ahead, and reads it again in view", async () => {
    const t = harness({ parallel: 1, kept: 1 });
    t.add("a", "b", "c");
    await t.near(["a"]);
    await t.answer("a");
    await t.near(["b"]);
    await t.answer("b");
    expect(t.revoked).toEqual([]);
    await t.near(["a"], false);
    await t.show(["c"]);
    await t.answer("c");
    expect(t.revoked).toEqual(["blob:1"]);
    await t.show(["a"]);
    expect(t.reads).toEqual(["a", "b", "c", "a"]);
  });

  it("reads the cards of a first screen at once, before any observer tells", async () => {
    const t = harness({ parallel: 1, kept: 100 });
    t.add("later");
    t.addNear("a", "b");
    expect(t.reads).toEqual(["a"]);
    await t.answer("a");
    expect(t.reads).toEqual(["a", "b"]);
    expect(t.src("a")).toBe("blob:1");
  });

  it("drops a queued read whose card left the view before its turn, and reads it when it returns", async () => {
    const t = harness({ parallel: 1, kept: 100 });
    t.add("a", "b", "c");
    await t.show(["a", "b", "c"]);
    await t.show(["b"], false);
    await t.answer("a");
    expect(t.reads).toEqual(["a", "c"]);
    await t.show(["b"]);
    await t.answer("c");
    expect(t.reads).toEqual(["a", "c", "b"]);
  });

  it("gives back the object URL of a card that goes, and never shows a read that finishes after", async () => {
    const t = harness();
    t.add("loaded", "reading");
    await t.show(["loaded", "reading"]);
    await t.answer("loaded");
    const reading = t.frames.get("reading")!;
    t.loader.detach(t.frames.get("loaded")!.frame);
    t.loader.detach(reading.frame);
    await t.answer("reading");
    expect(t.revoked).toEqual(["blob:1"]);
    expect(reading.img.getAttribute("src")).toBeNull();
    expect(t.loader.urlCount).toBe(0);
    expect(t.watched.size).toBe(0);
  });

  it("keeps the picture icon for an unreadable file and does not read it again", async () => {
    const t = harness();
    t.add("gone");
    await t.show(["gone"]);
    await t.answer("gone", false);
    await t.show(["gone"], false);
    await t.show(["gone"]);
    expect(t.reads).toEqual(["gone"]);
    expect(t.src("gone")).toBeNull();
  });

  it("releases the URLs seen longest ago beyond the limit, never those in view, and reads them again on return", async () => {
    const t = harness({ parallel: 4, kept: 2 });
    t.add("a", "b", "c");
    await t.show(["a", "b"]);
    await t.answer("a");
    await t.answer("b");
    await t.show(["a", "b"], false);
    await t.show(["a"]);
    t.frames.get("b")!.img.classList.add(SHOWN_CLASS);
    await t.show(["c"]);
    await t.answer("c");
    // a came back into view after both had left it, so b is the one seen longest ago.
    expect(t.revoked).toEqual(["blob:2"]);
    expect(t.src("b")).toBeNull();
    expect(t.frames.get("b")!.img.classList.contains(SHOWN_CLASS)).toBe(false);
    expect([t.src("a"), t.src("c")]).toEqual(["blob:1", "blob:3"]);
    await t.show(["b"]);
    expect(t.reads).toEqual(["a", "b", "c", "b"]);
  });

  it("detaches everything at once, as when the page is left", async () => {
    const t = harness();
    t.add("a", "b", "c");
    await t.show(["a", "b", "c"]);
    await t.answer("a");
    await t.answer("b");
    t.loader.detachAll();
    await t.answer("c");
    expect(t.revoked.sort()).toEqual(["blob:1", "blob:2"]);
    expect(t.loader.urlCount).toBe(0);
  });
});
