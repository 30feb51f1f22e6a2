// Failures as the pages meet them: the core's commands and shell operations reject with a plain
// string (ipc.ts), while the cloud client and the browser throw Error objects. Both end up in the
// same toasts, so every page reads a failure through these functions.

/** The text a failure carries: the core's string or an error object's message; undefined for anything else. */
export function failureMessage(error: unknown): string | undefined {
  if (typeof error === "string") return error;
  if (error instanceof Error) return error.message;
  return undefined;
}

/** A failure as text: its message, or the value written out when it carries none. */
export function failureText(error: unknown): string {
  return failureMessage(error) ?? String(error);
}

/**
 * An error object's message; undefined for a plain string (a failure of the core) and anything else.
 * For texts that name only what the cloud or the browser said.
 */
export function errorObjectMessage(error: unknown): string | undefined {
  return error instanceof Error ? error.message : undefined;
}
