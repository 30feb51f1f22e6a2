// What the editor page holds outside its scene: subscriptions to the shell's events, timers and
// object URLs of the capture. Each is taken through here, so that the page can let go of all of
// them when it closes and say what it still holds (the tests of the real window read `live()`).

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
}

export class PageResources {
  private readonly subscriptions = new Set<() => void>();
  private readonly timers = new Set<number>();
  private readonly urls = new Set<string>();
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
  }

  live(): LiveResources {
    return { listeners: this.subscriptions.size, timers: this.timers.size, objectUrls: this.urls.size };
  }
}
