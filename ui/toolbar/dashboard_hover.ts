// Starting the dashboard's window and its own web process takes about 200 ms, more than anything
// else before its first card. The pointer comes onto the button a moment before the click, so the
// toolbar starts them then, in a hidden window made for that one use (it goes again unused after a
// few seconds): by the click, the window and its page are there.

/**
 * Calls `prepare` when the pointer comes onto any of `buttons`: once for each time it comes, never
 * for its moves over a button, and not again while a preparation is still under way.
 */
export function prepareOnHover(buttons: readonly HTMLElement[], prepare: () => Promise<void>): void {
  let underWay = false;
  const hovered = () => {
    if (underWay) return;
    underWay = true;
    prepare()
      .catch((error: unknown) => console.error("Failed to prepare the dashboard:", error))
      .finally(() => {
        underWay = false;
      });
  };
  for (const button of buttons) button.addEventListener("pointerenter", hovered);
}
