// Local thumbnails come from the desktop's shared thumbnail cache through the core (a few kilobytes
// each, made by the core when missing), yet making one may still mean decoding a whole capture, so
// only the cards near the visible part of the grid ask for theirs, one at a time, and the object
// URLs are given back when the cards go or when too many pile up off screen.
import type { Bytes } from "../shared/commands";

export interface ThumbnailDeps {
  read(filepath: string): Promise<Bytes>;
  createUrl(bytes: Bytes): string;
  revokeUrl(url: string): void;
  /** Calls `changed` with the watched elements whose visibility changed. */
  observe(changed: (entries: readonly { target: Element; isIntersecting: boolean }[]) => void): ThumbnailObserver;
}

export interface ThumbnailObserver {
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
  visible: boolean;
  /** Bumped on every load so that a read finishing after its card went is dropped. */
  generation: number;
}

/** Set on a thumbnail picture while it shows a loaded image; without it the picture icon shows. */
export const SHOWN_CLASS = "shown";

/**
 * The core makes thumbnails one at a time on a lane of their own, so a second request in flight would
 * not come sooner; asking one by one keeps the cards that scroll past from queueing up work.
 */
export const MAX_PARALLEL_READS = 1;
/** Object URLs kept for cards out of view; beyond this the ones seen longest ago are released. */
export const MAX_KEPT_URLS = 120;

export class ThumbnailLoader {
  private readonly entries = new Map<Element, Entry>();
  private readonly queue: Entry[] = [];
  /** Loaded entries, the one that became visible last at the end. */
  private readonly loaded: Entry[] = [];
  private reading = 0;
  private readonly observer: ThumbnailObserver;

  constructor(private readonly deps: ThumbnailDeps, private readonly limits = { parallel: MAX_PARALLEL_READS, kept: MAX_KEPT_URLS }) {
    this.observer = deps.observe((changes) => {
      for (const change of changes) this.visibilityChanged(change.target, change.isIntersecting);
    });
  }

  /** Shows the file's picture in `img` once `card` comes into view; until then its icon stays. */
  attach(card: Element, img: HTMLImageElement, filepath: string): void {
    this.detach(card);
    this.entries.set(card, { img, filepath, state: "idle", url: null, visible: false, generation: 0 });
    this.observer.observe(card);
  }

  /** Forgets the card and gives back its object URL (the card is leaving the page). */
  detach(card: Element): void {
    const entry = this.entries.get(card);
    if (!entry) return;
    this.entries.delete(card);
    this.observer.unobserve(card);
    this.unload(entry);
  }

  detachAll(): void {
    for (const card of [...this.entries.keys()]) this.detach(card);
  }

  /** Object URLs currently held. */
  get urlCount(): number {
    return this.loaded.length;
  }

  private visibilityChanged(card: Element, visible: boolean): void {
    const entry = this.entries.get(card);
    if (!entry) return;
    entry.visible = visible;
    if (visible) {
      if (entry.state === "idle") {
        entry.state = "queued";
        this.queue.push(entry);
        this.pump();
      } else if (entry.state === "loaded") {
        this.loaded.splice(this.loaded.indexOf(entry), 1);
        this.loaded.push(entry);
      }
    } else if (entry.state === "queued") {
      // Scrolled past before its turn came: not worth a read now.
      this.queue.splice(this.queue.indexOf(entry), 1);
      entry.state = "idle";
    }
  }

  private pump(): void {
    while (this.reading < this.limits.parallel && this.queue.length > 0) {
      const entry = this.queue.shift() as Entry;
      void this.load(entry);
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
    for (let i = 0; this.loaded.length > this.limits.kept && i < this.loaded.length; ) {
      const entry = this.loaded[i] as Entry;
      if (entry.visible) {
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
      this.deps.revokeUrl(entry.url);
      entry.url = null;
    }
    entry.state = "idle";
  }
}

/** The loader of a page: an IntersectionObserver on the scrolling `root`, reading ahead a little. */
export function pageThumbnailLoader(root: Element, deps: Omit<ThumbnailDeps, "observe">): ThumbnailLoader {
  return new ThumbnailLoader({
    ...deps,
    observe: (changed) => new IntersectionObserver((entries) => changed(entries), { root, rootMargin: "200px 0px" }),
  });
}
