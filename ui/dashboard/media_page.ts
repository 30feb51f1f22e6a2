// The media library: local captures with their sync state and the cloud media in one grid, with the
// filter pills, the search field and the selection that the bulk bar acts on.
import type { CaptureRecord, SyncStatus } from "../shared/commands";
import { deleteCaptureRecord, getCapturesWithSync } from "../shared/commands";
import { getRecentMedia, type MediaItem } from "../shared/api";
import { showToast } from "../shared/toast";
import { requeueUpload } from "../shared/upload_worker";
import { markSelected, mediaCard } from "./cards";
import { openCaptureInEditor, prepareEditor } from "./editor_opener";
import { markAfterPaint } from "./paint_marks";
import { type Filter, type LibraryItem, buildItems, localItem, splitSyncListing, visibleItems } from "./media_items";
import { Selection } from "./selection";
import { signedIn } from "./signed_in";
import type { ThumbnailLoader } from "./thumbnails";

const LOCAL_LIMIT = 500;
const CLOUD_LIMIT = 200;
/** More cards than a maximised window shows at once. */
const FIRST_BATCH = 60;
const LATER_BATCH = 120;

function byId<T extends HTMLElement>(id: string): T {
  return document.getElementById(id) as T;
}

export class MediaLibrary {
  filter: Filter = "all";
  search = "";
  readonly selection = new Selection();
  private localList: CaptureRecord[] = [];
  private syncMap = new Map<string, SyncStatus>();
  private syncErrors = new Map<string, string>();
  private cloudList: MediaItem[] = [];
  /** Every item of the last render (filtered out or not), for the actions on the selection. */
  private items = new Map<string, LibraryItem>();
  /** The cards in the grid by item id. */
  private cards = new Map<string, HTMLElement>();
  /** The items the grid shows, in order, whether their cards are in yet or not. */
  private shownIds: string[] = [];
  /** Items whose cards follow the first screen's, and the render they belong to. */
  private waiting: LibraryItem[] = [];
  private batch = 0;
  private loads = 0;
  private readonly grid = byId("media-grid");
  private readonly empty = byId("media-empty");
  private readonly bulkBar = byId("bulk-bar");
  private readonly bulkCount = byId("bulk-count");

  constructor(private readonly thumbs: ThumbnailLoader) {}

  async load(): Promise<void> {
    const ticket = ++this.loads;
    this.clearGrid();
    this.selection.clear();
    this.updateBulkBar();
    // Marks for the benchmark, which splits the time to the first screen into its steps.
    const cloud = await signedIn();
    performance.mark("media-signed-in-known");
    const [listing, media] = await Promise.all([getCapturesWithSync(LOCAL_LIMIT).catch(() => []), cloud ? getRecentMedia(CLOUD_LIMIT).catch(() => []) : Promise.resolve([])]);
    // A newer load (or leaving the page) took over while these lists were asked for.
    if (ticket !== this.loads) return;
    ({ records: this.localList, syncMap: this.syncMap, syncErrors: this.syncErrors } = splitSyncListing(Array.isArray(listing) ? listing : []));
    this.cloudList = Array.isArray(media) ? media : [];
    performance.mark("media-listed");
    this.render();
    performance.mark("media-rendered");
    markAfterPaint("media-painted");
  }

  /**
   * Builds the grid afresh. The cards of a first screen go in at once; the rest follow in batches
   * after it has been painted, so that a long history shows as quickly as a short one.
   */
  render(): void {
    this.clearGrid();
    const all = buildItems(this.localList, this.syncMap, this.cloudList, this.syncErrors);
    this.items = new Map(all.map((item) => [item.id, item]));
    const shown = visibleItems(all, this.filter, this.search);
    this.empty.hidden = shown.length > 0;
    this.shownIds = shown.map((item) => item.id);
    this.waiting = shown.slice(FIRST_BATCH);
    this.appendCards(shown.slice(0, FIRST_BATCH), true);
    if (this.waiting.length > 0) {
      const batch = this.batch;
      requestAnimationFrame(() => setTimeout(() => this.appendWaiting(batch), 0));
    }
  }

  private appendWaiting(batch: number): void {
    if (batch !== this.batch || this.waiting.length === 0) return;
    this.appendCards(this.waiting.splice(0, LATER_BATCH));
    if (this.waiting.length > 0) setTimeout(() => this.appendWaiting(batch), 0);
  }

  /**
   * `firstScreen`: the cards that lie in view once laid out ask for their pictures at once, without
   * waiting for the observers' first report, which comes only after the next frame.
   */
  private appendCards(items: readonly LibraryItem[], firstScreen = false): void {
    const now = Date.now();
    const fragment = document.createDocumentFragment();
    const pictures: { card: HTMLElement; img: HTMLImageElement; filepath: string }[] = [];
    for (const item of items) {
      const { card, img } = mediaCard(item, this.selection.has(item.id), this.cardActions(item), now);
      this.cards.set(item.id, card);
      if (item.filepath !== null) pictures.push({ card, img, filepath: item.filepath });
      fragment.append(card);
    }
    this.grid.append(fragment);
    const view = firstScreen ? byId("content").getBoundingClientRect() : null;
    for (const { card, img, filepath } of pictures) {
      let inView = false;
      if (view) {
        const r = card.getBoundingClientRect();
        inView = r.bottom > view.top && r.top < view.bottom;
      }
      this.thumbs.attach(card, img, filepath, inView);
    }
  }

  private cardActions(item: LibraryItem) {
    return {
      open: () => {
        if (item.captureId !== null && item.filepath !== null) void openCaptureInEditor(item.captureId, item.filepath);
      },
      toggle: () => {
        const selected = this.selection.toggle(item.id);
        this.updateBulkBar();
        return selected;
      },
      remove: () => void this.deleteOne(item),
      retry: () => void this.retryOne(item),
      aboutToOpen: prepareEditor,
    };
  }

  /** "Retry" on a card whose sync failed: the capture is queued again and a pass starts now. */
  private async retryOne(item: LibraryItem): Promise<void> {
    if (item.captureId === null) return;
    try {
      if (!(await requeueUpload(item.captureId))) return;
    } catch (error) {
      console.error("Failed to queue the upload again:", error);
      showToast("Could not retry the upload", "error");
      return;
    }
    this.showSyncState(item.captureId, "pending");
  }

  /** Shows a local capture's new sync state on its card (a retry, or a sync reported by the worker). */
  showSyncState(captureId: string, status: SyncStatus): void {
    const index = this.localList.findIndex((record) => record.id === captureId);
    if (index < 0) return;
    this.syncMap.set(captureId, status);
    this.syncErrors.delete(captureId);
    const updated = localItem(this.localList[index], this.syncMap, this.syncErrors);
    this.items.set(updated.id, updated);
    this.waiting = this.waiting.map((waiting) => (waiting.id === updated.id ? updated : waiting));
    const old = this.cards.get(updated.id);
    if (!old) return;
    const { card, img } = mediaCard(updated, this.selection.has(updated.id), this.cardActions(updated));
    this.thumbs.detach(old);
    old.replaceWith(card);
    this.cards.set(updated.id, card);
    if (updated.filepath !== null) this.thumbs.attach(card, img, updated.filepath);
  }

  private clearGrid(): void {
    this.batch++;
    this.waiting = [];
    this.shownIds = [];
    for (const card of this.cards.values()) this.thumbs.detach(card);
    this.cards.clear();
    this.grid.replaceChildren();
  }

  /** "Delete" on a local card: no confirmation; a failure leaves the card as it was. */
  private async deleteOne(item: LibraryItem): Promise<void> {
    if (item.captureId === null) return;
    try {
      await deleteCaptureRecord(item.captureId);
    } catch (error) {
      console.error("Failed to delete capture:", error);
      return;
    }
    this.forgetLocal(item);
    this.updateBulkBar();
    showToast("Capture deleted");
    this.showEmptyWhenBare();
  }

  /** Takes a deleted local capture off the grid, the selection and the local list. */
  forgetLocal(item: LibraryItem): void {
    this.removeCard(item.id);
    this.selection.remove(item.id);
    this.localList = this.localList.filter((record) => record.id !== item.captureId);
  }

  removeCard(id: string): void {
    this.shownIds = this.shownIds.filter((shown) => shown !== id);
    this.waiting = this.waiting.filter((item) => item.id !== id);
    const card = this.cards.get(id);
    if (!card) return;
    this.thumbs.detach(card);
    card.remove();
    this.cards.delete(id);
  }

  showEmptyWhenBare(): void {
    if (this.shownIds.length === 0) this.empty.hidden = false;
  }

  /** The selected items in the order they were selected. */
  selectedItems(): LibraryItem[] {
    return this.selection
      .ordered()
      .map((id) => this.items.get(id))
      .filter((item): item is LibraryItem => item !== undefined);
  }

  selectAll(): void {
    this.selection.addAll(this.shownIds);
    for (const card of this.cards.values()) markSelected(card, true);
    this.updateBulkBar();
  }

  clearSelection(): void {
    this.selection.clear();
    for (const card of this.cards.values()) markSelected(card, false);
    this.updateBulkBar();
  }

  /** Takes the given items out of the selection and unmarks their cards. */
  unselect(ids: readonly string[]): void {
    for (const id of ids) {
      this.selection.remove(id);
      const card = this.cards.get(id);
      if (card) markSelected(card, false);
    }
    this.updateBulkBar();
  }

  updateBulkBar(): void {
    this.bulkBar.hidden = this.selection.size === 0;
    this.bulkCount.textContent = `${this.selection.size} selected`;
  }

  /** Thumbnails of the cards that are gone are given back, also when the page is left. */
  leave(): void {
    this.loads++;
    this.clearGrid();
  }
}
