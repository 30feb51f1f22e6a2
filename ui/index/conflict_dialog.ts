// The dialog shown when a capture that is already on the web is saved: upload the edits as a new
// capture, keep the web version, or cancel. Its handlers live only while it is shown, so each
// showing acts on the document it was shown for.
import type { ConflictChoices } from "./action_context";

export class ConflictDialog {
  private unbind: (() => void) | null = null;

  constructor(private readonly doc: Document = document) {}

  show(choices: ConflictChoices): void {
    // A save asked for again while the dialog is up (the keyboard still reaches the page) replaces
    // the choices instead of adding a second set, which would run the chosen action twice.
    this.close();
    const on = (id: string, action: () => void): (() => void) => {
      const button = this.doc.getElementById(id);
      const handler = () => {
        this.close();
        action();
      };
      button?.addEventListener("click", handler);
      return () => button?.removeEventListener("click", handler);
    };
    const unbinders = [on("conflict-save-as-new", choices.saveAsNew), on("conflict-keep-web", choices.keepWeb), on("conflict-cancel", () => {})];
    this.unbind = () => unbinders.forEach((unbind) => unbind());
    this.modal().hidden = false;
  }

  close(): void {
    this.unbind?.();
    this.unbind = null;
    this.modal().hidden = true;
  }

  private modal(): HTMLElement {
    return this.doc.getElementById("conflict-modal") ?? this.doc.createElement("div");
  }
}
