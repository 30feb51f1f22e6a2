// The user's cloud collections, each opening its page on the service.
import { type Collection, getRecentCollections, openExternalUrl, readBaseUrl } from "../shared/api";
import { copyText } from "../shared/text_clipboard";
import { showToast } from "../shared/toast";
import { collectionCard } from "./cards";
import { collectionUrl, shareUrl } from "./links";
import { signedIn } from "./signed_in";

const LISTED_COLLECTIONS = 30;

export class CollectionsPage {
  private readonly grid = document.getElementById("collections-grid") as HTMLElement;
  private readonly empty = document.getElementById("collections-empty") as HTMLElement;

  private showEmpty(title: string, line: string): void {
    (this.empty.querySelector(".empty-title") as HTMLElement).textContent = title;
    (this.empty.querySelector(".empty-line") as HTMLElement).textContent = line;
    this.empty.hidden = false;
  }

  private loads = 0;

  async load(): Promise<void> {
    const ticket = ++this.loads;
    this.grid.replaceChildren();
    this.empty.hidden = true;
    const cloud = await signedIn();
    if (ticket !== this.loads) return;
    if (!cloud) {
      this.showEmpty("Connect to Quorvix to see cloud collections", "Go to Settings to sign in");
      return;
    }
    try {
      const [collections, baseUrl] = await Promise.all([getRecentCollections(LISTED_COLLECTIONS), readBaseUrl()]);
      if (ticket !== this.loads) return;
      if (collections.length === 0) {
        this.showEmpty("No cloud collections yet", "Upload captures to create collections on Quorvix");
        return;
      }
      const now = Date.now();
      this.grid.append(...collections.map((collection) => this.card(collection, baseUrl, now)));
    } catch (error) {
      console.error("Failed to load cloud collections:", error);
      if (ticket !== this.loads) return;
      const line = document.createElement("div");
      line.className = "grid-message";
      line.textContent = "Failed to load collections";
      this.grid.replaceChildren(line);
    }
  }

  private card(collection: Collection, baseUrl: string, now: number): HTMLElement {
    return collectionCard(
      collection,
      {
        open: () => {
          openExternalUrl(collectionUrl(baseUrl, collection.id)).catch((error: unknown) => console.error("Failed to open collection:", error));
        },
        copyLink: () => {
          copyText(shareUrl(baseUrl, collection.slug)).then(
            () => showToast("Link copied!"),
            (error: unknown) => console.error("Failed to copy link:", error),
          );
        },
      },
      now,
    );
  }
}
