// Texts shared by the lists of captures: ages, dates and file names.

const SECOND_MS = 1000;

/** "Just now", "{m}m ago", "{h}h ago" or "{d}d ago"; every number is rounded down. */
export function formatAge(timestamp: string | number | Date, now: number = Date.now()): string {
  const then = parseTimestamp(timestamp);
  const seconds = Math.floor((now - then) / SECOND_MS);
  if (!(seconds >= 60)) return "Just now";
  const minutes = Math.floor(seconds / 60);
  if (minutes < 60) return `${minutes}m ago`;
  const hours = Math.floor(minutes / 60);
  if (hours < 24) return `${hours}h ago`;
  return `${Math.floor(hours / 24)}d ago`;
}

// The history's own form: SQLite's datetime('now'), in UTC though it names no zone.
const HISTORY_TIME = /^(\d{4}-\d{2}-\d{2}) (\d{2}:\d{2}:\d{2}(?:\.\d+)?)$/;

/**
 * Milliseconds since 1970; also reads the history's "2026-03-10 11:58:00", which not every engine's
 * Date accepts and those that do would take for local time.
 */
function parseTimestamp(timestamp: string | number | Date): number {
  if (timestamp instanceof Date) return timestamp.getTime();
  if (typeof timestamp === "number") return timestamp;
  const history = HISTORY_TIME.exec(timestamp);
  if (history) return Date.parse(`${history[1]}T${history[2]}Z`);
  const direct = Date.parse(timestamp);
  if (!Number.isNaN(direct)) return direct;
  return Date.parse(timestamp.replace(/^(\d{4}-\d{2}-\d{2}) /, "$1T"));
}

const SHORT_US_DATE = new Intl.DateTimeFormat("en-US", { month: "short", day: "numeric", year: "numeric" });

/** Today's date as "Jan 5, 2026". */
export function shortUsDate(date: Date = new Date()): string {
  return SHORT_US_DATE.format(date);
}

/** The last segment of a path after "/" or "\", or `fallback` when that is empty. */
export function fileNameOfPath(path: string | null | undefined, fallback: string): string {
  const name = (path ?? "").split(/[/\\]/).pop() ?? "";
  return name === "" ? fallback : name;
}
