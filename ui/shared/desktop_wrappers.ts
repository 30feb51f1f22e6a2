// The desktop shell's browser opener, file dialogs and message box, in the form the pages use them.
import { messageBox, openDialog, openUrl, saveDialog, type DialogFilter, type OpenDialogOptions, type SaveDialogOptions } from "./shell";

export type { DialogFilter, OpenDialogOptions, SaveDialogOptions };

/** Opens a web address in the user's default browser. */
export function openExternalUrl(url: string): Promise<void> {
  return openUrl(url);
}

/** The chosen file or folder, the chosen files when `multiple`, or null when cancelled. */
export function openFileDialog(options: OpenDialogOptions = {}): Promise<string | string[] | null> {
  return openDialog(options);
}

/** The chosen path, or null when cancelled. */
export function saveFileDialog(options: SaveDialogOptions = {}): Promise<string | null> {
  return saveDialog(options);
}

type MessageKind = "info" | "warning" | "error";

/** Buttons of a message box, each role with the label it shows. */
type MessageButtons = { ok: string; cancel: string } | { yes: string; no: string; cancel: string } | { ok: string };

type MessageButtonRole = "ok" | "cancel" | "yes" | "no";

interface MessageOptions {
  title?: string;
  kind?: MessageKind;
  buttons?: MessageButtons;
  /** The label of a single OK button (ignored when `buttons` is given). */
  okLabel?: string;
}

const roleOrder: readonly MessageButtonRole[] = ["yes", "no", "ok", "cancel"];

function buttonLabels(options: MessageOptions): [MessageButtonRole, string][] | undefined {
  if (options.buttons) {
    const given = options.buttons as Partial<Record<MessageButtonRole, string>>;
    const present = roleOrder.filter((role) => typeof given[role] === "string");
    // OK and Cancel read in that order; yes, no, cancel in theirs.
    return present.map((role) => [role, given[role] as string]);
  }
  if (options.okLabel !== undefined) return [["ok", options.okLabel]];
  return undefined;
}

/**
 * Shows a message box; `options` is a title or the full options. Answers the role of the pressed
 * button ("ok" when the box has the shell's default button), or null when the box was closed.
 */
export async function showMessage(message: string, options: string | MessageOptions = {}): Promise<MessageButtonRole | null> {
  const opts: MessageOptions = typeof options === "string" ? { title: options } : options;
  const labels = buttonLabels(opts);
  const pressed = await messageBox({
    message,
    ...(opts.title !== undefined ? { title: opts.title } : {}),
    ...(opts.kind !== undefined ? { kind: opts.kind } : {}),
    ...(labels ? { buttons: labels.map(([, label]) => label) } : {}),
  });
  if (pressed === null) return null;
  if (!labels) return "ok";
  return labels.find(([, label]) => label === pressed)?.[0] ?? null;
}
