// The dialog an upload opens when no token is stored: browser pairing or a pasted token. A sign-in
// that succeeds closes it and runs the upload again, also when the user had cancelled the dialog
// while the browser flow was still waiting for approval.
import { bindSignIn, EDITOR_SIGN_IN, type SignInHooks, type SignInMethod } from "../shared/pairing";
import type { ToastKind } from "../shared/toast";

interface ConnectDialogDeps {
  toast(message: string, kind: ToastKind): void;
  /** Runs the upload from its first step. */
  upload(): void;
  /** Connects the sign-in buttons; defaults to the editor's place of the shared flows. */
  bind?(hooks: SignInHooks, doc: Document): () => void;
}

const SUCCESS_TEXT: Record<SignInMethod, string> = {
  browser: "Connected! Uploading...",
  token: "Token saved! Uploading...",
};

export class ConnectDialog {
  constructor(
    private readonly deps: ConnectDialogDeps,
    private readonly doc: Document = document,
  ) {
    const bind = deps.bind ?? ((hooks, d) => bindSignIn(EDITOR_SIGN_IN, hooks, d));
    bind({ onSignedIn: (method) => this.signedIn(method) }, doc);
    doc.getElementById("modal-close")?.addEventListener("click", () => this.hide());
  }

  open(): void {
    const error = this.doc.getElementById("modal-error");
    if (error) error.hidden = true;
    const input = this.doc.getElementById("modal-token-input") as HTMLInputElement | null;
    if (input) input.value = "";
    this.modal().hidden = false;
  }

  hide(): void {
    this.modal().hidden = true;
  }

  private signedIn(method: SignInMethod): void {
    this.hide();
    this.deps.toast(SUCCESS_TEXT[method], "success");
    // Not awaited: the sign-in button is restored at once rather than after the whole upload.
    this.deps.upload();
  }

  private modal(): HTMLElement {
    return this.doc.getElementById("auth-modal") ?? this.doc.createElement("div");
  }
}
