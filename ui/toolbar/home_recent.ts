// The home panel's list of recent items: the user's newest cloud collections first, then the newest
// local captures with their sync state. Cards show a letter or a picture icon, never the capture
// file itself, so building the list reads no capture; a local card's small thumbnail follows through
// its hook.
import { type Collection, getRecentCollections, openExternalUrl, readBaseUrl } from "../shared/api";
import { type CaptureWithSync, getCapturesWithSync } from "../shared/commands";
import { fileNameOfPath, formatAge } from "../shared/format";
import { copyText } from "../shared/text_clipboard";
import { icon } from "./home_template";

const COLLECTIONS_LISTED = 9;
const LOCALS_LISTED = 9;
const LOCALS_LISTED_BESIDE_COLLECTIONS = 6;
const COPY_FEEDBACK_MS = 1500;
const LOCAL_CAPTURES_DIVIDER = "Local Captures";
const EMPTY_LIST_TEXT = "No captures yet. Take a screenshot to get started!";

const SYNC_DOT_COLORS: Readonly<Record<string, string>> = {
  synced: "#22c55e",
  pending: "#3b82f6",
  failed: "#ef4444",
  local: "#f59e0b",
};
const UNKNOWN_SYNC_COLOR = "#9e9e9e";

/** The dot colour of a capture's upload state; a capture without one is local only. */
function syncDotColor(status: string | null | undefined): string {
  return SYNC_DOT_COLORS[status ?? "local"] ?? UNKNOWN_SYNC_COLOR;
}

/** The capital first letter of a collection's title, or "?" when it has none. */
function titleLetter(title: string | null | undefined): string {
  const first = Array.from(title ?? "")[0];
  return first === undefined ? "?" : first.toUpperCase();
}

export function collectionUrl(baseUrl: string, collection: Pick<Collection, "id">): string {
  return `${baseUrl}/collection/${encodeURIComponent(collection.id)}`;
}

export function shareUrl(baseUrl: string, collection: Pick<Collection, "slug">): string {
  return `${baseUrl}/s/${encodeURIComponent(collection.slug)}`;
}

/** What the list needs from its page besides the cloud and the history. */
interface RecentListHooks {
  /** Opens a stored capture in an editor; failures are the hook's to report. */
  openCapture(record: CaptureWithSync): void;
  /** Puts the capture's thumbnail into the card's picture frame when it comes. */
  showThumbnail?(frame: HTMLElement, filepath: string): void;
  /** The pointer came onto a capture's card, a moment before it may be opened. */
  aboutToOpen?(): void;
}

function element<K extends keyof HTMLElementTagNameMap>(tag: K, className: string, text?: string): HTMLElementTagNameMap[K] {
  const node = document.createElement(tag);
  node.className = className;
  if (text !== undefined) node.textContent = text;
  return node;
}

function cardButton(title: string, iconName: Parameters<typeof icon>[0], onClick: (button: HTMLButtonElement) => void): HTMLButtonElement {
  const button = element("button", "card-btn");
  button.type = "button";
  button.title = title;
  button.innerHTML = icon(iconName);
  // The card itself opens on a click; its buttons must not open it a second time.
  button.addEventListener("click", (event) => {
    event.stopPropagation();
    onClick(button);
  });
  return button;
}

function card(kind: string, thumb: HTMLElement, title: string, meta: string, buttons: HTMLElement[], open: () => void): HTMLElement {
  const node = element("div", `recent-card ${kind}`);
  const actions = element("div", "card-actions");
  actions.append(...buttons);
  node.append(thumb, element("div", "card-title", title), element("div", "card-meta", meta), actions);
  node.title = title;
  node.addEventListener("click", open);
  return node;
}

const copiedTimers = new WeakMap<HTMLButtonElement, ReturnType<typeof setTimeout>>();

/** Shows the green check on a share button for a moment after its link went to the clipboard. */
function confirmCopied(button: HTMLButtonElement): void {
  // A second copy while the check shows keeps it for the full time again.
  clearTimeout(copiedTimers.get(button));
  button.innerHTML = icon("check");
  button.classList.add("copied");
  copiedTimers.set(
    button,
    setTimeout(() => {
      button.innerHTML = icon("link");
      button.classList.remove("copied");
      copiedTimers.delete(button);
    }, COPY_FEEDBACK_MS),
  );
}

export function collectionCard(collection: Collection, baseUrl: string, now: number = Date.now()): HTMLElement {
  const open = () => {
    openExternalUrl(collectionUrl(baseUrl, collection)).catch((error: unknown) => console.error("Failed to open collection:", error));
  };
  const copy = (button: HTMLButtonElement) => {
    copyText(shareUrl(baseUrl, collection)).then(
      () => confirmCopied(button),
      (error: unknown) => console.error("Failed to copy share link:", error),
    );
  };
  const thumb = element("div", "card-thumb letter", titleLetter(collection.title));
  const node = card(
    "collection-card",
    thumb,
    collection.title ?? "",
    formatAge(collection.createdAt ?? "", now),
    [cardButton("Edit in canvas", "pencil", open), cardButton("Copy share link", "link", copy)],
    open,
  );
  node.dataset.collectionId = collection.id;
  return node;
}

export function localCard(record: CaptureWithSync, hooks: RecentListHooks, now: number = Date.now()): HTMLElement {
  const open = () => hooks.openCapture(record);
  const thumb = element("div", "card-thumb picture");
  thumb.innerHTML = icon("picture");
  const status = record.sync_status ?? "local";
  const dot = element("span", "sync-dot");
  dot.dataset.sync = status;
  dot.title = status;
  dot.style.backgroundColor = syncDotColor(status);
  if (status === "pending") dot.classList.add("pulsing");
  thumb.append(dot);
  hooks.showThumbnail?.(thumb, record.filepath);
  const node = card(
    "local-card",
    thumb,
    fileNameOfPath(record.filepath, "capture"),
    `${record.width}x${record.height} · ${formatAge(record.created_at, now)}`,
    [cardButton("Open in annotator", "annotate", open)],
    open,
  );
  node.dataset.captureId = record.id;
  node.addEventListener("pointerenter", () => hooks.aboutToOpen?.());
  return node;
}

/** Whether `list` has nothing to show the user: no card, or still only its spinner. */
function showsNothing(list: HTMLElement): boolean {
  return list.childElementCount === 0 || list.querySelector(".recent-spinner") !== null;
}

/**
 * Fills `list` afresh: collection cards when `signedIn`, then local cards, else the empty text.
 * `isCurrent` answers false once a newer load has begun; this load then stops touching the list, so
 * two showings in quick succession cannot leave the cards of both.
 */
export async function loadRecentList(list: HTMLElement, signedIn: boolean, hooks: RecentListHooks, isCurrent: () => boolean = () => true): Promise<void> {
  list.replaceChildren(element("div", "recent-spinner"));
  // Set while a load is drawing the list (collections first, then the local captures).
  list.dataset.loading = "true";
  const baseUrl = await readBaseUrl();

  // Cards are built before anything is shown, so that an answer the cards cannot read counts as a
  // failed load instead of leaving the list half drawn.
  let collectionCards: HTMLElement[] = [];
  if (signedIn) {
    try {
      const collections = await getRecentCollections(COLLECTIONS_LISTED);
      collectionCards = collections.map((collection) => collectionCard(collection, baseUrl));
    } catch (error) {
      console.error("Failed to load remote collections:", error);
    }
  }
  if (!isCurrent()) return;
  if (collectionCards.length > 0) list.replaceChildren(...collectionCards);

  let localCards: HTMLElement[] = [];
  try {
    const locals = await getCapturesWithSync(collectionCards.length > 0 ? LOCALS_LISTED_BESIDE_COLLECTIONS : LOCALS_LISTED);
    localCards = locals.map((record) => localCard(record, hooks));
  } catch (error) {
    console.error("Failed to load local captures:", error);
  }
  if (!isCurrent()) return;
  if (localCards.length > 0) {
    if (collectionCards.length === 0) list.replaceChildren();
    else list.append(element("div", "recent-divider", LOCAL_CAPTURES_DIVIDER));
    list.append(...localCards);
  }

  if (showsNothing(list)) list.replaceChildren(element("div", "recent-empty", EMPTY_LIST_TEXT));
  delete list.dataset.loading;
}
