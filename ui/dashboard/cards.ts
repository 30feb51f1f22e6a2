// The cards of the dashboard's grids. Each kind is cloned from one prepared element and filled with
// text content only, so that hundreds of them build quickly and nothing from a file name or the
// service is ever read as markup.
import type { CaptureRecord } from "../shared/commands";
import type { Collection } from "../shared/api";
import { fileNameOfPath, formatAge } from "../shared/format";
import { type LibraryItem, sizeText, syncBadge } from "./media_items";
import { SHOWN_CLASS } from "./thumbnails";

const PICTURE_ICON =
  '<svg class="thumb-icon" viewBox="0 0 24 24" aria-hidden="true"><rect x="3" y="4" width="18" height="16" rx="2"/><circle cx="9" cy="10" r="2"/><path d="M21 16l-5-5-9 9"/></svg>';

function prepare(markup: string): HTMLElement {
  const holder = document.createElement("div");
  holder.innerHTML = markup.trim();
  return holder.firstElementChild as HTMLElement;
}

let captureTemplate: HTMLElement | null = null;
let mediaTemplate: HTMLElement | null = null;
let collectionTemplate: HTMLElement | null = null;

const CAPTURE_MARKUP = `
<div class="card">
  <div class="thumb">${PICTURE_ICON}<img alt="" decoding="async"></div>
  <div class="card-body">
    <div class="card-name"></div>
    <div class="card-meta"><span class="card-size"></span><span class="card-age"></span></div>
    <div class="card-buttons"><button class="card-button" data-action="edit">Edit</button><button class="card-button danger" data-action="delete">Delete</button></div>
  </div>
</div>`;

const MEDIA_MARKUP = `
<div class="card media-card">
  <label class="card-check"><input type="checkbox"></label>
  <span class="sync-badge" hidden><span class="sync-dot"></span><span class="sync-text"></span></span>
  <div class="thumb">${PICTURE_ICON}<img alt="" decoding="async"></div>
  <div class="card-body">
    <div class="card-name"></div>
    <div class="card-meta"><span class="card-size"></span><span class="card-age"></span><span class="source-badge"></span></div>
    <div class="sync-reason" hidden></div>
    <div class="card-buttons"><button class="card-button" data-action="edit">Edit</button><button class="card-button" data-action="retry" hidden>Retry</button><button class="card-button danger" data-action="delete">Delete</button></div>
  </div>
</div>`;

const COLLECTION_MARKUP = `
<div class="card collection-card">
  <div class="thumb collection-letter"></div>
  <div class="card-body">
    <div class="card-name"></div>
    <div class="card-meta"><span class="card-age"></span><span class="status-badge"></span></div>
    <div class="card-buttons"><button class="card-button" data-action="open">Open</button><button class="card-button" data-action="copy">Copy Link</button></div>
  </div>
</div>`;

function part<T extends Element = HTMLElement>(card: Element, selector: string): T {
  return card.querySelector(selector) as T;
}

/**
 * The card's thumbnail picture, which leaves the picture icon showing until an image has loaded and
 * been decoded. Shown at its load, a picture decoded off the main thread ("async") came a frame or
 * more later, after a frame with an empty card; shown once decoded, it comes in the next frame. The
 * time it showed (milliseconds since 1970, as `performance.timeOrigin + performance.now()`) is kept in
 * `data-shown-at` for the dashboard benchmark, which times the pictures of a screen from a click in
 * another window.
 */
function thumbnailOf(card: HTMLElement): HTMLImageElement {
  const img = part<HTMLImageElement>(card, ".thumb img");
  img.addEventListener("load", () => {
    const source = img.src;
    const show = () => {
      // The card may have given its picture back (or taken another) while it was decoded.
      if (img.src !== source) return;
      img.classList.add(SHOWN_CLASS);
      img.dataset.shownAt = String(performance.timeOrigin + performance.now());
    };
    img.decode().then(show, show);
  });
  img.addEventListener("error", () => img.classList.remove(SHOWN_CLASS));
  return img;
}

function fillCommon(card: HTMLElement, name: string, width: number, height: number, createdAt: string, now: number): void {
  part(card, ".card-name").textContent = name;
  part(card, ".card-name").title = name;
  part(card, ".card-size").textContent = sizeText(width, height);
  part(card, ".card-age").textContent = formatAge(createdAt, now);
}

/** Runs `action` for a button of the card without the click also counting as one on the card. */
function onButton(card: HTMLElement, action: string, handler: () => void): void {
  part(card, `[data-action="${action}"]`).addEventListener("click", (event) => {
    event.stopPropagation();
    handler();
  });
}

interface CaptureCardActions {
  open(): void;
  remove(): void;
  /** The pointer came onto the card, a moment before it may be opened. */
  aboutToOpen?(): void;
}

export function captureCard(record: CaptureRecord, actions: CaptureCardActions, now = Date.now()): { card: HTMLElement; img: HTMLImageElement } {
  captureTemplate ??= prepare(CAPTURE_MARKUP);
  const card = captureTemplate.cloneNode(true) as HTMLElement;
  fillCommon(card, fileNameOfPath(record.filepath, "capture"), record.width, record.height, record.created_at, now);
  card.addEventListener("click", actions.open);
  card.addEventListener("pointerenter", () => actions.aboutToOpen?.());
  onButton(card, "edit", actions.open);
  onButton(card, "delete", actions.remove);
  return { card, img: thumbnailOf(card) };
}

interface MediaCardActions {
  /** A click without Ctrl or Cmd: local items open in the editor, cloud items do nothing. */
  open(): void;
  /** Adds the item to the selection or takes it out; answers whether it is selected now. */
  toggle(): boolean;
  remove(): void;
  /** A capture whose sync failed: queue it for another attempt now. */
  retry(): void;
  /** The pointer came onto a local item's card, a moment before it may be opened. */
  aboutToOpen?(): void;
}

/** Marks a media card selected or not: border, ring and a ticked box. */
export function markSelected(card: Element, selected: boolean): void {
  card.classList.toggle("selected", selected);
  part<HTMLInputElement>(card, ".card-check input").checked = selected;
}

export function mediaCard(item: LibraryItem, selected: boolean, actions: MediaCardActions, now = Date.now()): { card: HTMLElement; img: HTMLImageElement } {
  mediaTemplate ??= prepare(MEDIA_MARKUP);
  const card = mediaTemplate.cloneNode(true) as HTMLElement;
  card.dataset.id = item.id;
  card.dataset.source = item.source;
  fillCommon(card, item.fileName, item.width, item.height, item.createdAt, now);
  part(card, ".source-badge").textContent = item.source;
  part(card, ".source-badge").classList.add(item.source);

  if (item.source === "local") {
    const badge = syncBadge(item.syncStatus);
    const element = part(card, ".sync-badge");
    element.hidden = false;
    element.title = badge.title;
    element.style.background = badge.background;
    element.style.color = badge.color;
    part(card, ".sync-dot").style.background = badge.dot;
    part(card, ".sync-dot").classList.toggle("pulse", badge.pulse);
    part(card, ".sync-text").textContent = badge.text;
    if (item.syncStatus === "failed") {
      // Why it failed, in the service's or the network's words, and a way to try again now.
      const reason = part(card, ".sync-reason");
      reason.hidden = item.syncError === null;
      reason.textContent = item.syncError ?? "";
      reason.title = item.syncError ?? "";
      part(card, '[data-action="retry"]').hidden = false;
      onButton(card, "retry", actions.retry);
    }
    onButton(card, "edit", actions.open);
    onButton(card, "delete", actions.remove);
    card.addEventListener("pointerenter", () => actions.aboutToOpen?.());
  } else {
    // The service offers no way to delete its media from here, and a cloud item has nothing to edit
    // locally: its card carries neither button.
    part(card, ".card-buttons").remove();
  }

  const box = part<HTMLInputElement>(card, ".card-check input");
  part(card, ".card-check").addEventListener("click", (event) => event.stopPropagation());
  box.addEventListener("change", () => markSelected(card, actions.toggle()));
  card.addEventListener("click", (event) => {
    if (event.ctrlKey || event.metaKey) markSelected(card, actions.toggle());
    else actions.open();
  });
  markSelected(card, selected);

  const img = thumbnailOf(card);
  if (item.thumbnailUrl !== null) {
    img.loading = "lazy";
    img.src = item.thumbnailUrl;
  }
  return { card, img };
}

interface CollectionCardActions {
  open(): void;
  copyLink(): void;
}

export function collectionCard(collection: Collection, actions: CollectionCardActions, now = Date.now()): HTMLElement {
  collectionTemplate ??= prepare(COLLECTION_MARKUP);
  const card = collectionTemplate.cloneNode(true) as HTMLElement;
  const title = typeof collection.title === "string" ? collection.title : "";
  part(card, ".collection-letter").textContent = title === "" ? "?" : Array.from(title)[0].toUpperCase();
  part(card, ".card-name").textContent = title;
  part(card, ".card-name").title = title;
  part(card, ".card-age").textContent = formatAge(collection.createdAt, now);
  part(card, ".status-badge").textContent = collection.status || "active";
  card.addEventListener("click", actions.open);
  onButton(card, "open", actions.open);
  onButton(card, "copy", actions.copyLink);
  return card;
}
