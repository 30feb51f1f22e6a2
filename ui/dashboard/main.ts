// The dashboard page: navigation between the overview, the media library and the collections, and
// the wiring of every control to its action.
import { getThumbnail } from "../shared/commands";
import { bindDragRegions } from "../shared/drag_regions";
import { emit, listen, showWindow, startWindowDrag, windowExists } from "../shared/shell";
import { pageUse } from "../shared/spare_page";
import { CAPTURE_SYNCED_EVENT } from "../shared/sync_events";
import { addSelectedToCollection, annotateSelected, deleteSelected, uploadSelected } from "./bulk_actions";
import { CollectionDropdown } from "./collection_dropdown";
import { CollectionsPage } from "./collections_page";
import { MEDIA_FILE_IMPORT, OVERVIEW_FILE_IMPORT, importFiles, importFolder } from "./imports";
import type { Filter } from "./media_items";
import { MediaLibrary } from "./media_page";
import { OverviewPage } from "./overview_page";
import { loadSidebarUser, openSettings, signOut } from "./sidebar";
import { pictureUrl, releasePictureUrl } from "./picture_urls";
import { pageThumbnailLoader } from "./thumbnails";

// The first of the page's marks for the benchmark: the page's script begins.
performance.mark("dashboard-script");

type PageName = "overview" | "media" | "collections";

function byId<T extends HTMLElement = HTMLElement>(id: string): T {
  return document.getElementById(id) as T;
}

const thumbs = pageThumbnailLoader(byId("content"), {
  read: (filepath) => getThumbnail(filepath),
  createUrl: pictureUrl,
  revokeUrl: releasePictureUrl,
});
const overview = new OverviewPage(thumbs);
const media = new MediaLibrary(thumbs);
const collections = new CollectionsPage();
let current: PageName = "overview";

function loadPage(page: PageName): Promise<void> {
  if (page === "overview") return overview.load();
  if (page === "media") return media.load();
  return collections.load();
}

const reloadCurrent = (): Promise<void> => loadPage(current);

function navigate(page: PageName): void {
  if (page === current) return;
  if (current === "overview") overview.leave();
  if (current === "media") media.leave();
  current = page;
  for (const button of document.querySelectorAll<HTMLElement>(".nav-item")) button.classList.toggle("active", button.dataset.page === page);
  for (const name of ["overview", "media", "collections"]) byId(`page-${name}`).hidden = name !== page;
  byId("content").scrollTop = 0;
  void loadPage(page);
}

async function newCapture(): Promise<void> {
  try {
    if (!(await windowExists("toolbar"))) return;
    await showWindow("toolbar");
    await emit("capture-trigger", "region");
  } catch (error) {
    console.error("Failed to trigger capture:", error);
  }
}

let bulkRunning = false;

/**
 * Runs one bulk action at a time: a second click while uploads are under way would send the same
 * captures again.
 */
function exclusive(action: () => Promise<void>): () => void {
  return () => {
    if (bulkRunning) return;
    bulkRunning = true;
    void action().finally(() => {
      bulkRunning = false;
    });
  };
}

/** After an import, the overview and the media library show the new records; the collections do not change. */
function reloadAfterImport(): Promise<void> {
  return current === "collections" ? Promise.resolve() : reloadCurrent();
}

function wire(): void {
  // The sidebar's header and the pages' headers move the window, like a title bar.
  bindDragRegions(document, () => startWindowDrag());
  for (const button of document.querySelectorAll<HTMLElement>(".nav-item")) {
    button.addEventListener("click", () => navigate(button.dataset.page as PageName));
  }
  byId("btn-dash-settings").addEventListener("click", openSettings);
  byId("btn-dash-import").addEventListener("click", () => void importFolder(reloadAfterImport));
  byId("btn-dash-signout").addEventListener("click", () => void signOut(reloadCurrent));

  byId("btn-new-capture").addEventListener("click", () => void newCapture());
  byId("btn-upload-files").addEventListener("click", () => void importFiles(OVERVIEW_FILE_IMPORT, () => overview.load()));

  byId("btn-media-upload").addEventListener("click", () => void importFiles(MEDIA_FILE_IMPORT, () => media.load()));
  byId("btn-media-import").addEventListener("click", () => void importFolder(reloadAfterImport));
  for (const pill of document.querySelectorAll<HTMLElement>(".pill")) {
    pill.addEventListener("click", () => {
      for (const other of document.querySelectorAll(".pill")) other.classList.toggle("active", other === pill);
      media.filter = pill.dataset.filter as Filter;
      media.render();
    });
  }
  byId<HTMLInputElement>("media-search").addEventListener("input", (event) => {
    media.search = (event.target as HTMLInputElement).value;
    media.render();
  });

  byId("bulk-select-all").addEventListener("click", () => media.selectAll());
  byId("bulk-clear").addEventListener("click", () => media.clearSelection());
  byId("bulk-delete").addEventListener(
    "click",
    exclusive(() => deleteSelected(media)),
  );
  byId("bulk-upload").addEventListener(
    "click",
    exclusive(() => uploadSelected(media)),
  );
  const annotate = byId<HTMLButtonElement>("bulk-annotate");
  annotate.addEventListener(
    "click",
    exclusive(() => annotateSelected(media, annotate)),
  );
  const addButton = byId("bulk-add-to-collection");
  new CollectionDropdown(addButton.parentElement as HTMLElement, addButton, (collection) => exclusive(() => addSelectedToCollection(media, collection))());
}

wire();
// A capture the upload worker (or a bulk upload) has just linked shows as synced at once.
listen(CAPTURE_SYNCED_EVENT, (payload) => {
  const captureId = (payload as { captureId?: unknown } | null)?.captureId;
  if (typeof captureId === "string") media.showSyncState(captureId, "synced");
});
// A window prepared ahead of the click (the pointer on a button that opens the dashboard) has its
// page loaded already: it lists the captures and reads the user only once it is used, so that it
// shows what is there at the click.
pageUse()
  .then(() => {
    performance.mark("dashboard-used");
    void overview.load();
    void loadSidebarUser();
  })
  .catch((error: unknown) => console.error("Failed to wait for the dashboard's use:", error));
