// A page loaded ahead of use, in a hidden window the shell keeps ready (window_prepare), waits here
// until its window is put to use and then goes on as if it had been opened with that address.
import { callShell } from "./ipc";

/** Spare windows show their page under this prefix until they are used. */
const SPARE_PREFIX = "/warm-";

function isSparePage(path: string = location.pathname): boolean {
  return path.startsWith(SPARE_PREFIX);
}

/**
 * The query the page serves: its own, or, in a spare window, the one the window is put to use with
 * (the page's address becomes the one it was opened with).
 */
export async function pageUse(): Promise<string> {
  if (!isSparePage()) return location.search;
  const use = await callShell<{ url: string } | null>("window_await_use");
  if (use) history.replaceState(null, "", `/${use.url}`);
  return location.search;
}
