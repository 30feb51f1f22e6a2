// @vitest-environment happy-dom
import { beforeEach, describe, expect, it, vi } from "vitest";
import type { SignInHooks } from "../shared/pairing";
import { ConflictDialog } from "./conflict_dialog";
import { ConnectDialog } from "./connect_dialog";
import { UploadButton } from "./upload_button";

// The real flows reach the network as soon as their module loads; these tests bring their own binding.
vi.mock("../shared/pairing", () => ({ bindSignIn: vi.fn(), EDITOR_SIGN_IN: {} }));

const byId = <T extends HTMLElement = HTMLElement>(id: string) => document.getElementById(id) as T;
const click = (id: string) => byId(id).click();

beforeEach(() => {
  document.body.innerHTML = `
    <button id="btn-upload"><svg></svg><span>Upload to Quorvix</span></button>
    <div id="auth-modal" hidden>
      <button id="modal-browser-login">Sign in with Browser</button>
      <input id="modal-token-input"><button id="modal-save-token">Save</button>
      <div id="modal-error" hidden></div><button id="modal-close">Cancel</button>
    </div>
    <div id="conflict-modal" hidden>
      <button id="conflict-save-as-new"></button><button id="conflict-keep-web"></button><button id="conflict-cancel"></button>
    </div>`;
});

describe("the conflict dialog", () => {
  it.each([
    ["conflict-save-as-new", ["new"]],
    ["conflict-keep-web", ["web"]],
    ["conflict-cancel", []],
  ])("%s closes the dialog and runs only its own choice, once", (button, expected) => {
    const chosen: string[] = [];
    const dialog = new ConflictDialog();
    dialog.show({ saveAsNew: () => chosen.push("new"), keepWeb: () => chosen.push("web") });
    expect(byId("conflict-modal").hidden).toBe(false);
    click(button);
    expect(byId("conflict-modal").hidden).toBe(true);
    // The buttons are dead once the dialog is closed.
    for (const id of ["conflict-save-as-new", "conflict-keep-web", "conflict-cancel"]) click(id);
    expect(chosen).toEqual(expected);
  });

  it("shown twice runs the latest choices once", () => {
    const chosen: string[] = [];
    const dialog = new ConflictDialog();
    dialog.show({ saveAsNew: () => chosen.push("first"), keepWeb: () => {} });
    dialog.show({ saveAsNew: () => chosen.push("second"), keepWeb: () => {} });
    click("conflict-save-as-new");
    expect(chosen).toEqual(["second"]);
  });
});

describe("the connect dialog", () => {
  function setup() {
    let hooks: SignInHooks | null = null;
    const deps = {
      toast: vi.fn(),
      upload: vi.fn(),
      bind: vi.fn((h: SignInHooks) => {
        hooks = h;
        return () => {};
      }),
    };
    const dialog = new ConnectDialog(deps);
    return { dialog, deps, signIn: (method: "browser" | "token") => hooks!.onSignedIn(method) };
  }

  it("opens with the message line hidden and the token field empty", () => {
    const { dialog } = setup();
    byId("modal-error").hidden = false;
    byId<HTMLInputElement>("modal-token-input").value = "qvx_old";
    dialog.open();
    expect(byId("auth-modal").hidden).toBe(false);
    expect(byId("modal-error").hidden).toBe(true);
    expect(byId<HTMLInputElement>("modal-token-input").value).toBe("");
  });

  it.each([
    ["browser", "Connected! Uploading..."],
    ["token", "Token saved! Uploading..."],
  ] as const)("a sign-in by %s closes it, says so and runs the upload once", (method, text) => {
    const { dialog, deps, signIn } = setup();
    dialog.open();
    void signIn(method);
    expect(byId("auth-modal").hidden).toBe(true);
    expect(deps.toast.mock.calls).toEqual([[text, "success"]]);
    expect(deps.upload).toHaveBeenCalledTimes(1);
  });

  it("cancel hides it, and an approval arriving afterwards still runs the upload", () => {
    const { dialog, deps, signIn } = setup();
    dialog.open();
    click("modal-close");
    expect(byId("auth-modal").hidden).toBe(true);
    expect(deps.upload).not.toHaveBeenCalled();
    void signIn("browser");
    expect(byId("auth-modal").hidden).toBe(true);
    expect(deps.upload).toHaveBeenCalledTimes(1);
  });
});

describe("the upload button", () => {
  it("shows only the progress text while busy and its first look again when idle", () => {
    const element = byId<HTMLButtonElement>("btn-upload");
    const initial = element.innerHTML;
    const button = new UploadButton(element);
    button.busy("Uploading...");
    expect([element.textContent, element.disabled, element.children.length]).toEqual(["Uploading...", true, 0]);
    button.busy("Uploading 2/3...");
    expect(element.textContent).toBe("Uploading 2/3...");
    button.idle();
    expect([element.innerHTML, element.disabled]).toEqual([initial, false]);
    button.busy("Uploading...");
    button.idle();
    expect(element.innerHTML).toBe(initial);
  });
});
