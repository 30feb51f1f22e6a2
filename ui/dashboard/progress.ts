// A status line for work that takes a while (big imports, bulk uploads). Toasts cannot be updated
// in place, so the count runs here while the toasts keep their fixed texts.

function line(): HTMLElement | null {
  return document.getElementById("progress-line");
}

/** Shows "{verb} {done} of {total}…" until `endProgress`. */
export function reportProgress(verb: string, done: number, total: number): void {
  const element = line();
  if (!element) return;
  element.textContent = `${verb} ${done} of ${total}…`;
  element.hidden = false;
}

export function endProgress(): void {
  const element = line();
  if (element) element.hidden = true;
}

/** A reporter for one long piece of work, for the helpers that call back after every item. */
export function progressReporter(verb: string): (done: number, total: number) => void {
  return (done, total) => reportProgress(verb, done, total);
}
