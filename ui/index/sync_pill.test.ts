// @vitest-environment happy-dom
import { describe, expect, it } from "vitest";
import { refreshSyncPill } from "./sync_pill";

function pill(): HTMLElement {
  const host = document.createElement("div");
  host.innerHTML = '<div id="sync-pill" title="Sync status" hidden><span class="sync-pill-dot"></span><span class="sync-pill-label">Local</span></div>';
  return host.firstElementChild as HTMLElement;
}

describe("the sync pill", () => {
  it("stays hidden without a record", () => {
    const el = pill();
    refreshSyncPill(null, el);
    expect(el.hidden).toBe(true);
  });

  it.each([
    [null, "local", "Local only", "This capture only exists on this device. Saves stay local until uploaded."],
    ["", "local", "Local only", "This capture only exists on this device. Saves stay local until uploaded."],
    ["media-7", "synced", "Synced", "This capture is stored on the web. Saving here will prompt to keep the web version or upload a new copy."],
  ])("a record with uploaded id %o shows %s", (uploaded, state, label, title) => {
    const el = pill();
    refreshSyncPill({ uploaded_media_id: uploaded }, el);
    expect(el.hidden).toBe(false);
    expect(el.dataset.state).toBe(state);
    expect(el.querySelector(".sync-pill-label")!.textContent).toBe(label);
    expect(el.title).toBe(title);
  });

  it("hides again when the record goes away", () => {
    const el = pill();
    refreshSyncPill({ uploaded_media_id: "m" }, el);
    refreshSyncPill(null, el);
    expect(el.hidden).toBe(true);
  });
});
