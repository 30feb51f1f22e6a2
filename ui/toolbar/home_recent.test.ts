// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { CaptureWithSync } from "../shared/commands";
import { BASE, HomeWorld, capture, collection, describeList, historyTime, json, settle } from "./home_test_support";

type Recent = typeof import("./home_recent");

let world: HomeWorld;
let recent: Recent;
let list: HTMLElement;
let opened: CaptureWithSync[];
const hooks = { openCapture: (record: CaptureWithSync) => void opened.push(record) };

beforeEach(async () => {
  world = new HomeWorld();
  await world.install();
  recent = await import("./home_recent");
  list = document.createElement("div");
  document.body.append(list);
  opened = [];
});

afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

const range = (count: number, make: (n: number) => unknown) => Array.from({ length: count }, (_, i) => make(i + 1));
const locals = (count: number) => range(count, (n) => `local quorvix-${n}.png`);
const boards = (count: number) => range(count, (n) => `collection Board ${n}`);
const EMPTY = ["empty No captures yet. Take a screenshot to get started!"];
const DIVIDER = "divider Local Captures";

describe("assembling the recent list", () => {
  it.each([
    { name: "signed in with 2 collections and 8 captures", signedIn: true, collections: 2, captures: 8, expected: [...boards(2), DIVIDER, ...locals(6)], limit: 6 },
    { name: "signed in with 12 collections", signedIn: true, collections: 12, captures: 3, expected: [...boards(9), DIVIDER, ...locals(3)], limit: 6 },
    { name: "signed in without collections", signedIn: true, collections: 0, captures: 12, expected: locals(9), limit: 9 },
    { name: "signed out", signedIn: false, collections: 4, captures: 12, expected: locals(9), limit: 9 },
    { name: "collections but no captures", signedIn: true, collections: 2, captures: 0, expected: boards(2), limit: 6 },
    { name: "nothing at all", signedIn: true, collections: 0, captures: 0, expected: EMPTY, limit: 9 },
  ])("$name", async ({ signedIn, collections, captures, expected, limit }) => {
    world.collections = range(collections, (n) => collection(n)) as never;
    world.captures = range(captures, (n) => capture(n)) as CaptureWithSync[];
    await recent.loadRecentList(list, signedIn, hooks);
    expect(describeList(list)).toEqual(expected);
    expect(world.backend.called("get_captures_with_sync").map((call) => call.args.limit)).toEqual([limit]);
    expect(world.cloudPaths().includes("/api/collections")).toBe(signedIn);
  });

  it.each([
    {
      name: "the cloud fails: local captures fill the list",
      collections: json(500, { error: "boom" }),
      history: () => range(8, (n) => capture(n)),
      expected: locals(8),
      logged: ["Failed to load remote collections:"],
    },
    {
      name: "the history fails: the collections stay, without a divider",
      collections: json(200, [collection(1)]),
      history: () => {
        throw "Failed to query captures: disk I/O error";
      },
      expected: boards(1),
      logged: ["Failed to load local captures:"],
    },
    {
      name: "both fail: the empty text",
      collections: json(401, { error: "Unauthorized" }),
      history: () => {
        throw "Failed to open database: locked";
      },
      expected: EMPTY,
      logged: ["Failed to load remote collections:", "Failed to load local captures:"],
    },
    {
      name: "an answer that is not a list counts as a failure",
      collections: json(200, { collections: "nope" }),
      history: () => [],
      expected: EMPTY,
      logged: ["Failed to load remote collections:"],
    },
  ])("$name", async ({ collections, history, expected, logged }) => {
    const errors = vi.spyOn(console, "error").mockImplementation(() => undefined);
    world.collections = collections;
    world.backend.command("get_captures_with_sync", history);
    await recent.loadRecentList(list, true, hooks);
    expect(describeList(list)).toEqual(expected);
    expect(errors.mock.calls.map((call) => call[0])).toEqual(logged);
  });

  it("shows its spinner until the answers are in", async () => {
    let answer!: (value: unknown) => void;
    world.backend.command("get_captures_with_sync", () => new Promise((resolve) => (answer = resolve)));
    const loading = recent.loadRecentList(list, false, hooks);
    await settle(50);
    expect(describeList(list)).toEqual(["spinner"]);
    answer([capture(1)]);
    await loading;
    expect(describeList(list)).toEqual(locals(1));
  });

  it("draws only the newest of two overlapping loads", async () => {
    const answers: ((value: unknown) => void)[] = [];
    world.collections = [collection(1)];
    world.backend.command("get_captures_with_sync", () => new Promise((resolve) => answers.push(resolve)));
    let generation = 0;
    const start = () => {
      const mine = ++generation;
      return recent.loadRecentList(list, true, hooks, () => mine === generation);
    };
    const first = start();
    await settle(50);
    const second = start();
    await settle(50);
    answers.forEach((answer) => answer([capture(1), capture(2)]));
    await Promise.all([first, second]);
    expect(describeList(list)).toEqual([...boards(1), DIVIDER, ...locals(2)]);
  });

  it("reads no capture file to build the cards", async () => {
    world.captures = range(9, (n) => capture(n)) as CaptureWithSync[];
    await recent.loadRecentList(list, false, hooks);
    expect(world.backend.called("read_file_bytes")).toEqual([]);
  });
});

describe("local cards", () => {
  it.each([
    ["synced", "#22c55e", false],
    ["pending", "#3b82f6", true],
    ["failed", "#ef4444", false],
    ["local", "#f59e0b", false],
    [undefined, "#f59e0b", false],
    [null, "#f59e0b", false],
    ["archived", "#9e9e9e", false],
  ])("sync status %s shows a %s dot (pulsing: %s)", (status, color, pulsing) => {
    const card = recent.localCard(capture(1, { sync_status: status as never }), hooks);
    const dot = card.querySelector<HTMLElement>(".sync-dot")!;
    expect(dot.style.backgroundColor).toBe(color);
    expect(dot.classList.contains("pulsing")).toBe(pulsing);
  });

  it.each([
    ["/home/u/captures/quorvix-7.png", 1920, 1080, 90_000, "quorvix-7.png", "1920x1080 · 1m ago"],
    ["C:\\Users\\u\\shot one.png", 640, 480, 25 * 3_600_000, "shot one.png", "640x480 · 1d ago"],
    ["/home/u/captures/", 10, 20, 30_000, "capture", "10x20 · Just now"],
    ["", 1, 1, 2 * 3_600_000 + 59_000, "capture", "1x1 · 2h ago"],
  ])("%s (%ix%i, %i ms old) reads %s / %s", (filepath, width, height, age, name, meta) => {
    const card = recent.localCard(capture(1, { filepath, width, height, created_at: historyTime(age) }), hooks);
    expect(card.querySelector(".card-title")?.textContent).toBe(name);
    expect(card.querySelector(".card-meta")?.textContent).toBe(meta);
    expect(card.querySelector(".picture svg")).not.toBeNull();
    expect(card.querySelector("img")).toBeNull();
  });

  it("says each time the pointer comes onto it that it may be opened, not for moves over it", () => {
    let told = 0;
    const card = recent.localCard(capture(3), { ...hooks, aboutToOpen: () => told++ });
    card.dispatchEvent(new Event("pointerenter"));
    card.dispatchEvent(new Event("pointermove"));
    card.dispatchEvent(new Event("pointerleave"));
    card.dispatchEvent(new Event("pointerenter"));
    expect(told).toBe(2);
    expect(() => recent.localCard(capture(4), hooks).dispatchEvent(new Event("pointerenter"))).not.toThrow();
  });

  it("opens its capture once from the card and once from its button", () => {
    const record = capture(3);
    const card = recent.localCard(record, hooks);
    card.querySelector<HTMLElement>(".card-title")!.click();
    const button = card.querySelector<HTMLButtonElement>("button[title='Open in annotator']")!;
    button.click();
    expect(opened).toEqual([record, record]);
  });
});

describe("collection cards", () => {
  it.each([
    ["alpha", "A"],
    ["über board", "Ü"],
    ["😀 party", "😀"],
    ["", "?"],
    [undefined, "?"],
  ])("title %s shows the letter %s", (title, letter) => {
    const card = recent.collectionCard(collection(1, { title: title as string }), BASE);
    expect(card.querySelector(".card-thumb")?.textContent).toBe(letter);
  });

  it("shows the title and the age of the collection", () => {
    const card = recent.collectionCard(collection(1, { createdAt: new Date(Date.now() - 25 * 3_600_000).toISOString() }), BASE);
    expect(card.querySelector(".card-title")?.textContent).toBe("Board 1");
    expect(card.querySelector(".card-meta")?.textContent).toBe("1d ago");
  });

  it("opens the collection's page from the card and from Edit in canvas, once per click", async () => {
    const card = recent.collectionCard(collection(1, { id: "c 9/x" }), BASE);
    card.click();
    card.querySelector<HTMLButtonElement>("button[title='Edit in canvas']")!.click();
    await settle(50);
    expect(world.backend.called("opener_open_url").map((call) => call.args.url)).toEqual([`${BASE}/collection/c%209%2Fx`, `${BASE}/collection/c%209%2Fx`]);
  });

  it("builds its links on the base URL as the settings say at loading time", async () => {
    world.collections = [collection(1)];
    world.settings.quorvix_url = "https://other.test";
    await recent.loadRecentList(list, true, hooks);
    list.querySelector<HTMLElement>(".collection-card")!.click();
    await settle(50);
    expect(world.backend.called("opener_open_url").map((call) => call.args.url)).toEqual(["https://other.test/collection/col-1"]);
  });

  it("copies the share link and shows the green check for 1500 ms", async () => {
    vi.useFakeTimers();
    const copied: string[] = [];
    vi.spyOn(navigator.clipboard, "writeText").mockImplementation(async (text) => void copied.push(text));
    const card = recent.collectionCard(collection(1, { slug: "abc-123" }), BASE);
    const button = card.querySelector<HTMLButtonElement>("button[title='Copy share link']")!;
    const linkIcon = button.innerHTML;
    button.click();
    await settle();
    expect(copied).toEqual([`${BASE}/s/abc-123`]);
    expect(button.classList.contains("copied")).toBe(true);
    expect(button.innerHTML).not.toBe(linkIcon);
    expect(world.backend.called("opener_open_url")).toEqual([]);

    vi.advanceTimersByTime(1000);
    button.click();
    await settle();
    vi.advanceTimersByTime(1499);
    expect(button.classList.contains("copied")).toBe(true);
    vi.advanceTimersByTime(1);
    expect(button.classList.contains("copied")).toBe(false);
    expect(button.innerHTML).toBe(linkIcon);
  });

  it("shows no check when the clipboard refuses the link", async () => {
    const errors = vi.spyOn(console, "error").mockImplementation(() => undefined);
    vi.spyOn(navigator.clipboard, "writeText").mockRejectedValue(new Error("denied"));
    // The selection copy is the second way; here it fails too.
    Object.defineProperty(document, "execCommand", { value: () => false, configurable: true });
    const card = recent.collectionCard(collection(1), BASE);
    const button = card.querySelector<HTMLButtonElement>("button[title='Copy share link']")!;
    button.click();
    await settle(50);
    expect(button.classList.contains("copied")).toBe(false);
    expect(errors.mock.calls.map((call) => call[0])).toEqual(["Failed to copy share link:"]);
  });
});
