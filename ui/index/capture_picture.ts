// The capture as the editor holds it: its PNG, a copy at the scale the capture is shown at (which the
// screen is drawn from), and the picture at its own size, decoded only while something needs it
// (full_picture.ts) and let go a moment after the last need.
//
// The full picture is an ImageBitmap because closing one gives its pixels back at once. An image
// element's pixels stay in WebKit's memory cache for a minute after the element lets go of them
// (measured in the editor's process: 20 MiB of a 2880 × 1800 capture went 60 s after its `src` was
// removed), so an editor that decoded through one would hold the capture twice for that minute.
import type { Size } from "./fit";
import { copyOutdated, copyScaleFor, fullPictureNeeded, type PictureUse, showsMoreThanCopy } from "./full_picture";

export interface PictureDeps {
  /** Decodes the PNG at its own size; rejects when it is no picture. */
  decode(png: Blob): Promise<ImageBitmap>;
  /** Reports a decoded picture as held by the page; `letGo` drops it if the page closes first. Answers the call that says it went. */
  hold(letGo: () => void): () => void;
  createCanvas(): HTMLCanvasElement;
  setTimer(callback: () => void, ms: number): number;
  clearTimer(id: number): void;
}

/** What the scene tells the picture of its use; the picture adds what it holds itself. */
export type SceneUse = Omit<PictureUse, "copy" | "rendering">;

/** What the screen draws the capture from, and the size it covers in capture pixels. */
export interface ScreenSource {
  image: CanvasImageSource;
  width: number;
  height: number;
}

/**
 * How long the full picture stays after the last need: a zoom out and in again, a window being
 * resized or two exports one after the other decode it once.
 */
export const LET_GO_MS = 2000;

export class CapturePicture {
  /** The capture's size in pixels; 0 × 0 until `open` has read it. */
  size: Size = { width: 0, height: 0 };
  private full: ImageBitmap | null = null;
  private stopHolding: (() => void) | null = null;
  private loading: Promise<ImageBitmap | null> | null = null;
  private letGoTimer: number | null = null;
  private copy: HTMLCanvasElement | null = null;
  private copyScale = 0;
  private renderings = 0;
  private sceneUse: SceneUse | null = null;
  private closed = false;

  /** `onChange` is called when what the screen or the painted kinds draw from has changed. */
  constructor(
    private readonly png: Blob,
    private readonly deps: PictureDeps,
    private readonly onChange: () => void,
  ) {}

  /** Decodes the capture to learn its size; false when it cannot be read. The scene's first `update` makes the copy. */
  async open(): Promise<boolean> {
    const full = await this.fullPicture();
    if (!full) return false;
    this.size = { width: full.width, height: full.height };
    return true;
  }

  /** Brings what is held in line with what the scene does now: makes the copy again, decodes, or lets go later. */
  update(use: SceneUse): void {
    if (this.closed) return;
    this.sceneUse = use;
    if (this.full && copyOutdated(this.use())) this.makeCopy(this.full, copyScaleFor(use.shown));
    if (fullPictureNeeded(this.use())) {
      this.stopLetGoTimer();
      if (!this.full) void this.fullPicture().then((full) => full && this.changed());
    } else if (this.full && this.letGoTimer === null) {
      this.letGoTimer = this.deps.setTimer(() => {
        this.letGoTimer = null;
        if (!fullPictureNeeded(this.use())) {
          this.letGo();
          this.onChange();
        }
      }, LET_GO_MS);
    }
  }

  /** The full picture while the stage shows more detail than the copy has, else the copy. */
  screen(): ScreenSource | null {
    if (this.full && (!this.copy || showsMoreThanCopy(this.use()))) return { image: this.full, ...this.size };
    if (!this.copy) return null;
    return { image: this.copy, width: this.copy.width / this.copyScale, height: this.copy.height / this.copyScale };
  }

  /** The capture's own pixels, for the kinds painted from them; null while the full picture is not held. */
  pixels(): ImageBitmap | null {
    return this.full;
  }

  /**
   * Runs `draw` with the full picture, decoded first when it is not held, and keeps it meanwhile.
   * Null when the capture cannot be read or the picture was closed in the meantime.
   */
  async render<T>(draw: (full: ImageBitmap) => T): Promise<T | null> {
    this.renderings++;
    try {
      this.stopLetGoTimer();
      const full = this.full ?? (await this.fullPicture());
      return full && !this.closed ? draw(full) : null;
    } finally {
      this.renderings--;
      if (this.sceneUse) this.update(this.sceneUse);
    }
  }

  /** Decodes the full picture ahead of a rendering that is about to be asked for; it goes as after any other use. */
  prepare(): void {
    void this.render(() => true);
  }

  /** Gives everything back: the full picture, the copy's pixels and the timer. */
  close(): void {
    this.closed = true;
    this.letGo();
    if (this.copy) {
      this.copy.width = 0;
      this.copy.height = 0;
      this.copy = null;
    }
  }

  private use(): PictureUse {
    return { shown: 1, zoomed: false, paintsFromPixels: false, ...this.sceneUse, copy: this.copyScale, rendering: this.renderings > 0 };
  }

  /** A decode just finished: the copy may be made now, and what the screen draws from has changed. */
  private changed(): void {
    if (this.sceneUse) this.update(this.sceneUse);
    this.onChange();
  }

  /** One decode at a time; the ones asked for meanwhile share it. */
  private fullPicture(): Promise<ImageBitmap | null> {
    if (this.full) return Promise.resolve(this.full);
    this.loading ??= this.deps.decode(this.png).then(
      (full) => {
        this.loading = null;
        if (this.closed) {
          full.close();
          return null;
        }
        this.full = full;
        this.stopHolding = this.deps.hold(() => this.letGo());
        return full;
      },
      () => {
        this.loading = null;
        return null;
      },
    );
    return this.loading;
  }

  /**
   * The copy holds what the stage showed when it drew the full picture at this scale: the capture
   * drawn at its shown size from its top-left corner, so the fitted screen looks as it did.
   */
  private makeCopy(full: ImageBitmap, scale: number): void {
    const copy = this.copy ?? this.deps.createCanvas();
    copy.width = Math.ceil(this.size.width * scale);
    copy.height = Math.ceil(this.size.height * scale);
    copy.getContext("2d")?.drawImage(full, 0, 0, this.size.width * scale, this.size.height * scale);
    this.copy = copy;
    this.copyScale = scale;
  }

  private letGo(): void {
    this.stopLetGoTimer();
    const full = this.full;
    if (!full) return;
    this.full = null;
    full.close();
    const stop = this.stopHolding;
    this.stopHolding = null;
    stop?.();
  }

  private stopLetGoTimer(): void {
    if (this.letGoTimer === null) return;
    this.deps.clearTimer(this.letGoTimer);
    this.letGoTimer = null;
  }
}
