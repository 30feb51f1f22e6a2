// Test support for the home panel: a history and a cloud account to list, behind the fake backend.
// Not bundled into any page.
import { vi } from "vitest";
import type { Collection } from "../shared/api";
import { BASE, FakeBackend, json, settle } from "../shared/cloud_test_support";
import type { CaptureWithSync } from "../shared/commands";

export { BASE, json, settle };

export const NOW = Date.now();

/** The history's own time stamp form (UTC, space-separated) for a moment `ms` before now. */
export function historyTime(ms: number): string {
  return new Date(NOW - ms).toISOString().replace("T", " ").slice(0, 19);
}

export function capture(n: number, overrides: Partial<CaptureWithSync> = {}): CaptureWithSync {
  return {
    id: `cap-${n}`,
    filepath: `/home/u/captures/quorvix-${n}.png`,
    thumbnail_path: null,
    width: 800 + n,
    height: 600,
    created_at: historyTime(n * 1000),
    uploaded_media_id: null,
    annotations_json: null,
    sync_status: "local",
    sync_error: null,
    ...overrides,
  };
}

export function collection(n: number, overrides: Partial<Collection> = {}): Collection {
  return {
    id: `col-${n}`,
    title: `Board ${n}`,
    slug: `board-${n}`,
    createdAt: new Date(NOW - n * 3_600_000).toISOString(),
    status: "active",
    ...overrides,
  };
}

/** An account and a history: the history answers `get_captures_with_sync` up to its limit. */
export class HomeWorld {
  readonly backend: FakeBackend;
  captures: CaptureWithSync[] = [];
  collections: Collection[] | Response = [];
  profile: Record<string, unknown> | null = { name: "Ada", email: "ada@example.com" };
  signedIn = true;
  readonly settings: Record<string, unknown> = { quorvix_url: BASE };

  constructor() {
    this.backend = new FakeBackend(this.settings);
    this.backend
      .command("is_authenticated", () => this.signedIn)
      .command("get_token", () => (this.signedIn ? "qvx_test" : null))
      .command("store_token", () => {
        this.signedIn = true;
        return null;
      })
      .command("clear_token", () => {
        this.signedIn = false;
        return null;
      })
      .command("get_captures_with_sync", (args) => this.captures.slice(0, Number(args.limit)))
      .command("read_file_bytes", () => [137, 80, 78, 71])
      .command("set_pending_capture", () => null);
    this.backend.cloud = (request) => {
      if (request.path === "/api/me") return this.profile ? json(200, { user: this.profile }) : json(401, { error: "Unauthorized" });
      if (request.path === "/api/collections") return this.collections instanceof Response ? this.collections : json(200, this.collections);
      return json(404, { error: "Not found" });
    };
  }

  /** Installs the backend and loads a fresh copy of the page's modules. */
  async install(): Promise<void> {
    (window as unknown as { happyDOM: { setURL(url: string): void } }).happyDOM.setURL("quorvix-app://localhost/toolbar.html");
    document.body.replaceChildren();
    this.backend.install();
    vi.resetModules();
    // The cloud client checks the service's version once per page; let that pass before counting.
    await import("../shared/api");
    await settle(50);
    this.backend.cloudRequests.length = 0;
    this.backend.commandCalls.length = 0;
  }

  cloudPaths(): string[] {
    return this.backend.cloudRequests.map((request) => request.path);
  }
}

/** The list as a reader sees it: one short line per entry. */
export function describeList(list: HTMLElement): string[] {
  return Array.from(list.children, (node) => {
    const el = node as HTMLElement;
    if (el.classList.contains("collection-card")) return `collection ${el.querySelector(".card-title")?.textContent}`;
    if (el.classList.contains("local-card")) return `local ${el.querySelector(".card-title")?.textContent}`;
    if (el.classList.contains("recent-divider")) return `divider ${el.textContent}`;
    if (el.classList.contains("recent-empty")) return `empty ${el.textContent}`;
    if (el.classList.contains("recent-spinner")) return "spinner";
    return `other ${el.className}`;
  });
}
