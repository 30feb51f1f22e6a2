// The overview: counters of local captures, collections and pending uploads, and the latest captures.
import { type CaptureRecord, deleteCaptureRecord, getPendingUploads, getRecentCaptures } from "../shared/commands";
import { getRecentCollections } from "../shared/api";
import { showToast } from "../shared/toast";
import { captureCard } from "./cards";
import { openCaptureInEditor, prepareEditor } from "./editor_opener";
import { markAfterPaint } from "./paint_marks";
import { signedIn } from "./signed_in";
import type { ThumbnailLoader } from "./thumbnails";

const OVERVIEW_CAPTURES = 50;
const OVERVIEW_CARDS = 8;
const COUNTED_COLLECTIONS = 100;

function byId(id: string): HTMLElement {
  return document.getElementById(id) as HTMLElement;
}

const asList = <T>(value: unknown): T[] => (Array.isArray(value) ? (value as T[]) : []);

export class OverviewPage {
  private readonly grid = byId("overview-grid");
  private cards: HTMLElement[] = [];
  private loads = 0;

  constructor(private readonly thumbs: ThumbnailLoader) {}

  /**
   * The recent captures' cards go in as soon as the history answers, and the load ends there; the
   * counters follow as their sources answer, so that neither the keyring's sign-in check nor the
   * cloud service holds the cards.
   */
  async load(): Promise<void> {
    this.leave();
    const ticket = this.loads;
    // A newer load (or leaving the page) took over meanwhile: its cards and counters are the ones to show.
    const current = () => ticket === this.loads;
    const show = (id: string) => (text: string) => {
      if (current()) byId(id).textContent = text;
    };
    const captures = getRecentCaptures(OVERVIEW_CAPTURES).then(asList<CaptureRecord>, () => []);
    // Each source's failure is answered inside, so nothing here rejects.
    void Promise.all([
      captures.then((list) => show("stat-local")(String(list.length))),
      getPendingUploads()
        .then(asList, () => [])
        .then((queue) => show("stat-pending")(String(queue.length))),
      signedIn()
        .then((cloud) => (cloud ? this.collectionCount() : "--"))
        .then(show("stat-collections")),
    ]);
    const list = await captures;
    performance.mark("overview-listed");
    if (current()) this.showCards(list);
  }

  private showCards(captures: readonly CaptureRecord[]): void {
    const now = Date.now();
    const fragment = document.createDocumentFragment();
    for (const record of captures.slice(0, OVERVIEW_CARDS)) {
      const { card, img } = captureCard(
        record,
        {
          open: () => void openCaptureInEditor(record.id, record.filepath),
          aboutToOpen: prepareEditor,
          remove: () => void this.deleteOne(record, card),
        },
        now,
      );
      // The overview's few cards lie on its first screen: their pictures are asked for at once,
      // without waiting for the observers' first report after the page's first layout.
      this.thumbs.attach(card, img, record.filepath, true);
      this.cards.push(card);
      fragment.append(card);
    }
    this.grid.append(fragment);
    performance.mark("overview-rendered");
    markAfterPaint("overview-painted");
  }

  private async collectionCount(): Promise<string> {
    try {
      return String((await getRecentCollections(COUNTED_COLLECTIONS)).length);
    } catch {
      return "--";
    }
  }

  private async deleteOne(record: CaptureRecord, card: HTMLElement): Promise<void> {
    try {
      await deleteCaptureRecord(record.id);
    } catch (error) {
      console.error("Failed to delete capture:", error);
      return;
    }
    this.thumbs.detach(card);
    this.cards = this.cards.filter((c) => c !== card);
    card.remove();
    showToast("Capture deleted");
  }

  /** Gives back the thumbnails of the cards shown. */
  leave(): void {
    this.loads++;
    for (const card of this.cards) this.thumbs.detach(card);
    this.cards = [];
    this.grid.replaceChildren();
  }
}
