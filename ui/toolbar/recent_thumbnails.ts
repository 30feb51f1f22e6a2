// The pictures of the home panel's local cards: small thumbnails from the desktop's shared cache,
// asked of the core once the card exists, so the list draws at once and the pictures follow. The
// object URLs of a list are given back when the list is loaded again.
import type { Bytes } from "../shared/commands";

interface RecentThumbnailDeps {
  read(filepath: string): Promise<Bytes>;
  createUrl(bytes: Bytes): string;
  revokeUrl(url: string): void;
}

/** Set on a card's thumbnail frame once its picture shows; the picture icon hides then. */
const HAS_PICTURE_CLASS = "has-picture";

export class RecentThumbnails {
  private urls: string[] = [];
  /** Bumped by every new list, so that a picture arriving for a list that is gone is dropped. */
  private generation = 0;

  constructor(private readonly deps: RecentThumbnailDeps) {}

  /** Gives back the pictures of the list shown until now. */
  reset(): void {
    this.generation++;
    for (const url of this.urls) this.deps.revokeUrl(url);
    this.urls = [];
  }

  /** Shows the file's thumbnail in `frame` when it comes; the picture icon stays when it cannot. */
  async show(frame: HTMLElement, filepath: string): Promise<void> {
    const generation = this.generation;
    let bytes: Bytes;
    try {
      bytes = await this.deps.read(filepath);
    } catch {
      return;
    }
    if (generation !== this.generation) return;
    const url = this.deps.createUrl(bytes);
    this.urls.push(url);
    const img = document.createElement("img");
    img.className = "card-picture";
    img.alt = "";
    img.src = url;
    frame.prepend(img);
    frame.classList.add(HAS_PICTURE_CLASS);
  }

  /** Object URLs currently held. */
  get urlCount(): number {
    return this.urls.length;
  }
}
