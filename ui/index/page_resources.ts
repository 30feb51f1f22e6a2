// What the editor page holds outside its scene's layers: subscriptions to the shell's events, timers,
// object URLs of the images and the capture decoded at its own size. Each is taken through here, so
// that the page can let go of all of them when it closes and say what it still holds (the tests of
// the real window read `live()`).

interface ResourceSources {
  listen(event: string, handler: (payload: unknown) => void): () => void;
  createObjectUrl(bytes: Uint8Array): string;
  revokeObjectUrl(url: string): void;
  setTimer(callback: () => void, ms: number): number;
  clearTimer(id: number): void;
}

export interface LiveResources {
  listeners: number;
  timers: number;
  objectUrls: number;
  /** Pictures decoded at a capture's own size (for an export, a zoom, redactions), held until let go. */
  fullPictures: number;
}

export class PageResources {
  private readonly subscriptions = new Set<() => void>();
  private readonly timers = new Set<number>();
  private readonly urls = new Set<string>();
  private readonly pictures = new Set<() => void>();
  private released = false;

  constructor(private readonly sources: ResourceSources) {}

  readonly listen = (event: string, handler: (payload: unknown) => void): (() => void) => {
    if (this.released) return () => {};
    const stop = this.sources.listen(event, handler);
    const unsubscribe = () => {
      if (this.subscriptions.delete(unsubscribe)) stop();
    };
    this.subscriptions.add(unsubscribe);
    return unsubscribe;
  };

  readonly objectUrl = (bytes: Uint8Array): string => {
    const url = this.sources.createObjectUrl(bytes);
    if (this.released) {
      this.sources.revokeObjectUrl(url);
    } else {
      this.urls.add(url);
    }
    return url;
  };

  readonly revoke = (url: string): void => {
    if (this.urls.delete(url)) this.sources.revokeObjectUrl(url);
  };

  /**
   * Counts a decoded picture as held until the answered call says it went; `letGo` drops it if the
   * page is released first. After a release it is dropped at once.
   */
  readonly holdPicture = (letGo: () => void): (() => void) => {
    if (this.released) {
      letGo();
      return () => {};
    }
    const entry = () => letGo();
    this.pictures.add(entry);
    return () => {
      this.pictures.delete(entry);
    };
  };

  /** Resolves after `ms`; once the page is released it never resolves, so no work follows a close. */
  readonly wait = (ms: number): Promise<void> =>
    new Promise((resolve) => {
      if (this.released) return;
      const id = this.sources.setTimer(() => {
        this.timers.delete(id);
        resolve();
      }, ms);
      this.timers.add(id);
    });

  /** Lets go of everything: later requests are refused at once. */
  release(): void {
    this.released = true;
    for (const unsubscribe of [...this.subscriptions]) unsubscribe();
    for (const id of this.timers) this.sources.clearTimer(id);
    this.timers.clear();
    for (const url of this.urls) this.sources.revokeObjectUrl(url);
    this.urls.clear();
    for (const letGo of [...this.pictures]) letGo();
    this.pictures.clear();
  }

  live(): LiveResources {
    return { listeners: this.subscriptions.size, timers: this.timers.size, objectUrls: this.urls.size, fullPictures: this.pictures.size };
  }
}
