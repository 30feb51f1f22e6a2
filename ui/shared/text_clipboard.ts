// Copies a line of text (a share link) to the system clipboard.

/** Resolves once the text is on the clipboard; rejects when neither way worked. */
export async function copyText(text: string): Promise<void> {
  try {
    if (navigator.clipboard?.writeText) {
      await navigator.clipboard.writeText(text);
      return;
    }
  } catch {
    // The asynchronous clipboard wants a user gesture still in flight; the selection copy below
    // works without one because the shell lets our pages reach the clipboard.
  }
  const field = document.createElement("textarea");
  field.value = text;
  field.setAttribute("readonly", "");
  field.style.position = "fixed";
  field.style.opacity = "0";
  document.body.appendChild(field);
  try {
    field.select();
    // The older way, for a page the clipboard API refuses; WebKitGTK still carries it out.
    // eslint-disable-next-line @typescript-eslint/no-deprecated
    if (!document.execCommand("copy")) throw new Error("The clipboard refused the text");
  } finally {
    field.remove();
  }
}
