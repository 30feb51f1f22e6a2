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

/** Shows `text` with a Cancel button (`btn-cancel-progress`) that calls `cancel` once, until `endProgress`. */
export function reportCancellable(text: string, cancel: () => void): void {
  const element = line();
  if (!element) return;
  const label = document.createElement("span");
  label.textContent = text;
  const button = document.createElement("button");
  button.id = "btn-cancel-progress";
  button.type = "button";
  button.textContent = "Cancel";
  button.addEventListener("click", () => {
    button.disabled = true;
    cancel();
  });
  element.replaceChildren(label, button);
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
