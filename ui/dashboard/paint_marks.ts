// Marks on the page's performance timeline that the dashboard benchmark reads to split the time to a
// first screen into its steps.

/** Marks `name` once the frame that shows what was just put into the page has been painted. */
export function markAfterPaint(name: string): void {
  // The animation frame's callback runs just before that frame's paint; a task queued from it runs after.
  requestAnimationFrame(() => setTimeout(() => performance.mark(name), 0));
}
