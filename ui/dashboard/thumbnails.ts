// Local thumbnails come from the desktop's shared thumbnail cache through the core (a few kilobytes
// each, made by the core when missing), yet making one may still mean decoding a whole capture, so
// only the cards in view and a screen ahead of them ask for theirs, those in view first, and the
// object URLs are given back when the cards go or when too many pile up off screen.
import type { Bytes } from "../shared/commands";

/**
 * Where a watched card lies: "view" is the visible part of the grid, "ahead" reaches a screen beyond
 * it on either side, so that a card's picture is read before the scroll brings it in.
 */
export type Zone = "view" | "ahead";

interface ThumbnailDeps {
  read(filepath: string): Promise<Bytes>;
  createUrl(bytes: Bytes): string;
  revokeUrl(url: string): void;
  /** Calls `changed` with the watched elements that came into `zone` or left it. */
  observe(zone: Zone, changed: (entries: readonly { target: Element; isIntersecting: boolean }[]) => void): ThumbnailObserver;
}

interface ThumbnailObserver {
  observe(target: Element): void;
  unobserve(target: Element): void;
  disconnect(): void;
}

type State = "idle" | "queued" | "reading" | "loaded" | "failed";

interface Entry {
  img: HTMLImageElement;
  filepath: string;
  state: State;
  url: string | null;
  /** In the visible part of the grid: read before the cards ahead. */
  visible: boolean;
  /** In view or a screen ahead: worth a read. */
  near: boolean;
  /** Bumped on every load so that a read finishing after its card went is dropped. */
  generation: number;
}

/** Set on a thumbnail picture while it shows a loaded image; without it the picture icon shows. */
export const SHOWN_CLASS = "shown";

/**
 * The core answers thumbnails one at a time on a lane of their own; a second request in flight keeps
 * the lane busy while the page takes the answer to the first, and no more are asked for, so the
 * cards that scroll past do not queue up work.
 */
const MAX_PARALLEL_READS = 2;
/** Object URLs kept for cards out of view; beyond this the ones seen longest ago are released. */
const MAX_KEPT_URLS = 120;

export class ThumbnailLoader {
  private readonly entries = new Map<Element, Entry>();
  private readonly queue: Entry[] = [];
  /** Loaded entries, the one that became visible last at the end. */
  private readonly loaded: Entry[] = [];
  private reading = 0;
  private readonly ahead: ThumbnailObserver;
  private readonly view: ThumbnailObserver;

  constructor(
    private readonly deps: ThumbnailDeps,
    private readonly limits = { parallel: MAX_PARALLEL_READS, kept: MAX_KEPT_URLS },
  ) {
    this.ahead = deps.observe("ahead", (changes) => {
      for (const change of changes) this.nearnessChanged(change.target, change.isIntersecting);
    });
    this.view = deps.observe("view", (changes) => {
      for (const change of changes) this.visibilityChanged(change.target, change.isIntersecting);
    });
  }

  /**
   * Shows the file's picture in `img` once `card` comes near the view; until then its icon stays.
   * `near` reads it at once, before any observer tells: a card known to lie on the first screen.
   */
  attach(card: Element, img: HTMLImageElement, filepath: string, near = false): void {
    this.detach(card);
    this.entries.set(card, { img, filepath, state: "idle", url: null, visible: false, near: false, generation: 0 });
    this.ahead.observe(card);
    this.view.observe(card);
    if (near) this.nearnessChanged(card, true);
  }

  /** Forgets the card and gives back its object URL (the card is leaving the page). */
  detach(card: Element): void {
    const entry = this.entries.get(card);
    if (!entry) return;
    this.entries.delete(card);
    this.ahead.unobserve(card);
    this.view.unobserve(card);
    this.unload(entry);
  }

  detachAll(): void {
    for (const card of [...this.entries.keys()]) this.detach(card);
  }

  /** Object URLs currently held. */
  get urlCount(): number {
    return this.loaded.length;
  }

  private nearnessChanged(card: Element, near: boolean): void {
    const entry = this.entries.get(card);
    if (!entry) return;
    entry.near = near;
    if (near) {
      this.want(entry);
    } else if (entry.state === "queued") {
      // Scrolled past before its turn came: not worth a read now.
      this.queue.splice(this.queue.indexOf(entry), 1);
      entry.state = "idle";
    }
  }

  private visibilityChanged(card: Element, visible: boolean): void {
    const entry = this.entries.get(card);
    if (!entry) return;
    entry.visible = visible;
    if (!visible) return;
    // In view implies near, whichever observer tells first.
    entry.near = true;
    this.want(entry);
    if (entry.state === "loaded") {
      this.loaded.splice(this.loaded.indexOf(entry), 1);
      this.loaded.push(entry);
    }
  }

  private want(entry: Entry): void {
    if (entry.state !== "idle") return;
    entry.state = "queued";
    this.queue.push(entry);
    this.pump();
  }

  /** The next read: the card in view that has waited longest, else the first card ahead. */
  private next(): Entry | undefined {
    const index = this.queue.findIndex((entry) => entry.visible);
    return this.queue.splice(index >= 0 ? index : 0, 1)[0];
  }

  private pump(): void {
    while (this.reading < this.limits.parallel && this.queue.length > 0) {
      void this.load(this.next() as Entry);
    }
  }

  private async load(entry: Entry): Promise<void> {
    entry.state = "reading";
    const generation = ++entry.generation;
    this.reading++;
    try {
      const bytes = await this.deps.read(entry.filepath);
      if (entry.generation !== generation || entry.state !== "reading") return;
      entry.url = this.deps.createUrl(bytes);
      entry.state = "loaded";
      entry.img.src = entry.url;
      this.loaded.push(entry);
      this.trim();
    } catch {
      // An unreadable file keeps the picture icon; reading it again would fail the same way.
      if (entry.generation === generation && entry.state === "reading") entry.state = "failed";
    } finally {
      this.reading--;
      this.pump();
    }
  }

  private trim(): void {
    for (let i = 0; this.loaded.length > this.limits.kept && i < this.loaded.length;) {
      const entry = this.loaded[i];
      if (entry.near) {
        i++;
        continue;
      }
      this.unload(entry);
    }
  }

  private unload(entry: Entry): void {
    entry.generation++;
    const queued = this.queue.indexOf(entry);
    if (queued >= 0) this.queue.splice(queued, 1);
    const index = this.loaded.indexOf(entry);
    if (index >= 0) this.loaded.splice(index, 1);
    if (entry.url !== null) {
      entry.img.classList.remove(SHOWN_CLASS);
      entry.img.removeAttribute("src");
      delete entry.img.dataset.shownAt;
      this.deps.revokeUrl(entry.url);
      entry.url = null;
    }
    entry.state = "idle";
  }
}

/** How far beyond the visible part of the grid cards count as ahead: a screen on either side. */
const AHEAD_MARGIN = "100% 0px";

/** The loader of a page: IntersectionObservers on the scrolling `root`, one for the view, one reaching ahead. */
export function pageThumbnailLoader(root: Element, deps: Omit<ThumbnailDeps, "observe">): ThumbnailLoader {
  return new ThumbnailLoader({
    ...deps,
    observe: (zone, changed) => new IntersectionObserver((entries) => changed(entries), { root, rootMargin: zone === "ahead" ? AHEAD_MARGIN : "0px" }),
  });
}
