// @vitest-environment happy-dom
import { describe, expect, it } from "vitest";
import { captureCard, mediaCard } from "./cards";
import type { LibraryItem } from "./media_items";

const record = {
  id: "c1",
  filepath: "/captures/a.png",
  thumbnail_path: null,
  width: 10,
  height: 10,
  created_at: "2026-12-19 10:00:00",
  uploaded_media_id: null,
  annotations_json: null,
};

function item(source: "local" | "cloud"): LibraryItem {
  return {
    id: `${source}-1`,
    source,
    fileName: "a.png",
    width: 10,
    height: 10,
    createdAt: "2026-12-19T10:00:00Z",
    filepath: source === "local" ? "/captures/a.png" : null,
    thumbnailUrl: source === "cloud" ? "https://example.com/a.png" : null,
    syncStatus: source === "local" ? "local" : null,
    syncError: null,
    captureId: source === "local" ? "c1" : null,
    mediaId: source === "cloud" ? "m1" : null,
  };
}

/** How often a card said it may be opened after the pointer came onto it twice and moved over it. */
function toldAfterTwoVisits(card: HTMLElement, told: () => number): number {
  card.dispatchEvent(new Event("pointerenter"));
  card.dispatchEvent(new Event("pointermove"));
  card.dispatchEvent(new Event("pointerleave"));
  card.dispatchEvent(new Event("pointerenter"));
  return told();
}

describe("a card the pointer comes onto", () => {
  it.each([
    ["an overview capture", (aboutToOpen: () => void) => captureCard(record, { open: () => {}, remove: () => {}, aboutToOpen }).card, 2],
    [
      "a local item of the library",
      (aboutToOpen: () => void) => mediaCard(item("local"), false, { open: () => {}, toggle: () => false, remove: () => {}, retry: () => {}, aboutToOpen }).card,
      2,
    ],
    [
      "a cloud item, which opens no editor",
      (aboutToOpen: () => void) => mediaCard(item("cloud"), false, { open: () => {}, toggle: () => false, remove: () => {}, retry: () => {}, aboutToOpen }).card,
      0,
    ],
  ])("%s says it may be opened each time it comes, not for its moves", (_name, make, expected) => {
    let told = 0;
    const card = make(() => told++);
    expect(toldAfterTwoVisits(card, () => told)).toBe(expected);
  });
});
