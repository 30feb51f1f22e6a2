// While one of the page's dialogs (connect, conflict) is open, keys belong to it: the editor's
// shortcuts stand still behind it, and Escape closes it as its Cancel button would.

/** Whether a dialog of the page is shown. */
export function dialogOpen(doc: Document = document): boolean {
  return doc.querySelector(".modal-backdrop:not([hidden])") !== null;
}

/** Closes the open dialog on Escape; answers the function that stops listening. */
export function closeDialogOnEscape(close: () => void, doc: Document = document): () => void {
  const onKey = (e: KeyboardEvent): void => {
    if (e.key !== "Escape" || !dialogOpen(doc)) return;
    e.preventDefault();
    e.stopPropagation();
    close();
  };
  const view = doc.defaultView ?? window;
  view.addEventListener("keydown", onKey, true);
  return () => view.removeEventListener("keydown", onKey, true);
}
