// Signing in to the cloud account: a pairing code approved in the browser, or a pasted token; and
// signing out. The editor's connect dialog, the toolbar's login screen and the settings window run
// the same flows; each place brings its own elements, texts and the step that follows a sign-in.
// Message lines are shown and hidden with the `hidden` attribute.
import { readBaseUrl } from "./api";
import { clearToken, getDeviceId, storeToken } from "./commands";
import { CLIENT_HEADERS, ENDPOINTS, REQUEST_TIMEOUT_MS, type JsonObject, failureBody, mergeHeaders, stringMember, timedFetch } from "./cloud_http";
import { openExternalUrl } from "./desktop_wrappers";
import { errorObjectMessage } from "./failure";
import { showUpdateGate } from "./update_gate";

const POLL_INTERVAL_MS = 2000;
const PAIRING_TIME_LIMIT_MS = 300_000;
const TOKEN_PREFIX = "qvx_";
const OPENING_BROWSER_TEXT = "Opening browser...";
const INVALID_TOKEN_MESSAGE = "Invalid token. It should start with qvx_";
const TOKEN_NOT_SAVED_MESSAGE = "Failed to save token";
const NO_PAIRING_CODE_MESSAGE = "Quorvix did not return a pairing code.";

/** A pairing status answer: `status` is "approved", "expired" or anything else while waiting. */
interface PairingStatus {
  status?: unknown;
  token?: unknown;
  [member: string]: unknown;
}

async function pairingRequest(url: string, init: RequestInit & { headers?: Record<string, string> }): Promise<JsonObject> {
  const answer = await timedFetch(url, { ...init, headers: mergeHeaders(CLIENT_HEADERS, init.headers) }, REQUEST_TIMEOUT_MS);
  const body = failureBody(answer);
  if (answer.status === 426) showUpdateGate(body);
  if (!answer.ok) {
    throw new Error(stringMember(body, "message") ?? stringMember(body, "error") ?? `Could not connect to Quorvix (HTTP ${answer.status}).`);
  }
  return body;
}

/** Asks the service for a pairing code for this installation. */
export async function requestPairingCode(baseUrl: string, deviceId: string): Promise<string> {
  const body = await pairingRequest(baseUrl + ENDPOINTS.devicePairing, {
    method: "POST",
    headers: { "Content-Type": "application/json" },
    body: JSON.stringify({ deviceId }),
  });
  const code = stringMember(body, "code");
  if (code === undefined) throw new Error(NO_PAIRING_CODE_MESSAGE);
  return code;
}

export function pollPairingCode(baseUrl: string, code: string): Promise<PairingStatus> {
  return pairingRequest(`${baseUrl}${ENDPOINTS.devicePairing}?code=${encodeURIComponent(code)}`, { method: "GET" });
}

/** The browser page on which the user signs in and approves the code (the code goes in as it is). */
function pairingPageUrl(baseUrl: string, code: string): string {
  return `${baseUrl}/vidirir-auth?code=${code}`;
}

/** One place that offers the sign-in flows: its element ids and texts. */
export interface SignInPlace {
  button: string;
  idleText: string;
  waitingText(code: string): string;
  /** Message line of the browser flow. */
  browserMessage: string;
  /** Message line of the pasted token. */
  tokenMessage: string;
  tokenInput: string;
  tokenButton: string;
  expiryMessage: string;
  connectionMessage(error: unknown): string;
  storeFailureMessage(error: unknown): string;
  /** Whether an unreadable device id is reported; otherwise no flow starts and nothing shows. */
  reportsDeviceIdFailure: boolean;
  /** Whether a new browser flow first hides the message of an earlier one. */
  clearsMessageOnStart: boolean;
  /** Colour of the pasted token's failure messages, where the page does not colour the line itself. */
  tokenFailureColor?: string;
}

const ownMessageOr = (fallback: string) => (error: unknown) => errorObjectMessage(error) ?? fallback;
const always = (text: string) => () => text;

export const EDITOR_SIGN_IN: SignInPlace = {
  button: "modal-browser-login",
  idleText: "Sign in with Browser",
  waitingText: (code) => `Waiting (${code})...`,
  browserMessage: "modal-error",
  tokenMessage: "modal-error",
  tokenInput: "modal-token-input",
  tokenButton: "modal-save-token",
  expiryMessage: "Code expired. Try again.",
  connectionMessage: always("Could not connect to server."),
  storeFailureMessage: ownMessageOr(TOKEN_NOT_SAVED_MESSAGE),
  reportsDeviceIdFailure: false,
  clearsMessageOnStart: false,
};

export const TOOLBAR_SIGN_IN: SignInPlace = {
  button: "btn-browser-login",
  idleText: "Sign in with Browser",
  waitingText: (code) => `Waiting for approval (${code})...`,
  browserMessage: "login-error",
  tokenMessage: "login-error",
  tokenInput: "login-token-input",
  tokenButton: "btn-save-login-token",
  expiryMessage: "Pairing code expired. Try again.",
  connectionMessage: always("Could not connect to server. Check your internet."),
  storeFailureMessage: always(TOKEN_NOT_SAVED_MESSAGE),
  reportsDeviceIdFailure: false,
  clearsMessageOnStart: false,
};

export const SETTINGS_SIGN_IN: SignInPlace = {
  button: "btn-login",
  idleText: "Connect to Quorvix",
  waitingText: (code) => `Waiting (${code})...`,
  browserMessage: "auth-error",
  tokenMessage: "token-status",
  tokenInput: "token-input",
  tokenButton: "btn-save-token",
  expiryMessage: "Pairing code expired. Try again.",
  connectionMessage: ownMessageOr("Could not connect to Quorvix."),
  storeFailureMessage: always(TOKEN_NOT_SAVED_MESSAGE),
  reportsDeviceIdFailure: true,
  clearsMessageOnStart: true,
  tokenFailureColor: "#ef4444",
};

export type SignInMethod = "browser" | "token";

export interface SignInHooks {
  /** The place's step after the token is stored. */
  onSignedIn(method: SignInMethod): void | Promise<void>;
  /** Where the browser flow finds the base URL; by default the settings, read afresh. */
  baseUrl?: () => Promise<string>;
}

/** How a browser flow ended; "not-started" when the device id could not be read and nothing shows. */
type BrowserSignInOutcome = "approved" | "expired" | "timed-out" | "failed" | "not-started" | "superseded";

function element<T extends HTMLElement = HTMLElement>(doc: Document, id: string): T | null {
  return doc.getElementById(id) as T | null;
}

function showLine(line: HTMLElement | null, text: string, color?: string): void {
  if (!line) return;
  line.textContent = text;
  if (color !== undefined) line.style.color = color;
  line.hidden = false;
}

function hideLine(line: HTMLElement | null): void {
  if (line) line.hidden = true;
}

function setButton(button: HTMLButtonElement | null, text: string, disabled: boolean): void {
  if (!button) return;
  button.textContent = text;
  button.disabled = disabled;
}

async function runSignedInStep(hooks: SignInHooks, method: SignInMethod): Promise<void> {
  try {
    await hooks.onSignedIn(method);
  } catch (error) {
    console.error("Sign-in step failed:", error);
  }
}

// The flow each sign-in button runs, so that a new flow on the same button stops the old one.
const activeFlows = new WeakMap<HTMLElement, () => void>();

/**
 * Runs the browser sign-in of one place: pairing code, browser page, a poll every 2 s for at most
 * 300 s. Settles when the flow ends, after the place's step has run on approval.
 */
export async function startBrowserSignIn(place: SignInPlace, hooks: SignInHooks, doc: Document = document): Promise<BrowserSignInOutcome> {
  const button = element<HTMLButtonElement>(doc, place.button);
  const message = element(doc, place.browserMessage);
  const restore = () => setButton(button, place.idleText, false);
  const fail = (error: unknown): BrowserSignInOutcome => {
    restore();
    showLine(message, place.connectionMessage(error));
    return "failed";
  };

  if (button) activeFlows.get(button)?.();
  if (place.clearsMessageOnStart) hideLine(message);

  let baseUrl: string;
  let deviceId: string;
  try {
    baseUrl = await (hooks.baseUrl ?? readBaseUrl)();
    deviceId = await getDeviceId();
  } catch (error) {
    if (!place.reportsDeviceIdFailure) return "not-started";
    return fail(error);
  }

  setButton(button, OPENING_BROWSER_TEXT, true);
  let code: string;
  try {
    code = await requestPairingCode(baseUrl, deviceId);
    await openExternalUrl(pairingPageUrl(baseUrl, code));
  } catch (error) {
    return fail(error);
  }
  setButton(button, place.waitingText(code), true);

  return new Promise<BrowserSignInOutcome>((settle) => {
    let ended = false;
    const end = (): boolean => {
      if (ended) return false;
      ended = true;
      clearInterval(poller);
      clearTimeout(limit);
      if (button && activeFlows.get(button) === supersede) activeFlows.delete(button);
      return true;
    };
    const supersede = () => {
      if (end()) settle("superseded");
    };

    const approve = async (token: string): Promise<void> => {
      try {
        await storeToken(token);
      } catch (error) {
        restore();
        showLine(message, place.storeFailureMessage(error));
        settle("failed");
        return;
      }
      await runSignedInStep(hooks, "browser");
      restore();
      settle("approved");
    };

    // Polls go out on the clock whether or not the previous one has answered; the first answer that
    // ends the flow wins, and failed polls are simply tried again.
    const poller = setInterval(() => {
      pollPairingCode(baseUrl, code).then(
        (answer) => {
          if (ended) return;
          const token = stringMember(answer, "token");
          if (answer.status === "approved" && token !== undefined) {
            end();
            void approve(token);
          } else if (answer.status === "expired") {
            end();
            restore();
            showLine(message, place.expiryMessage);
            settle("expired");
          }
        },
        () => undefined,
      );
    }, POLL_INTERVAL_MS);

    const limit = setTimeout(() => {
      if (!end()) return;
      restore();
      settle("timed-out");
    }, PAIRING_TIME_LIMIT_MS);

    if (button) activeFlows.set(button, supersede);
  });
}

/** Stores the pasted token of one place; answers whether the user is now signed in. */
export async function savePastedToken(place: SignInPlace, hooks: SignInHooks, doc: Document = document): Promise<boolean> {
  const input = element<HTMLInputElement>(doc, place.tokenInput);
  const message = element(doc, place.tokenMessage);
  const token = (input?.value ?? "").trim();
  if (!token.startsWith(TOKEN_PREFIX)) {
    showLine(message, INVALID_TOKEN_MESSAGE, place.tokenFailureColor);
    return false;
  }
  try {
    await storeToken(token);
  } catch (error) {
    showLine(message, place.storeFailureMessage(error), place.tokenFailureColor);
    return false;
  }
  hideLine(message);
  if (input) input.value = "";
  await runSignedInStep(hooks, "token");
  return true;
}

/** Connects a place's two buttons to the flows; answers the function that disconnects them. */
export function bindSignIn(place: SignInPlace, hooks: SignInHooks, doc: Document = document): () => void {
  const browser = () => void startBrowserSignIn(place, hooks, doc);
  const pasted = () => void savePastedToken(place, hooks, doc);
  const button = element(doc, place.button);
  const tokenButton = element(doc, place.tokenButton);
  button?.addEventListener("click", browser);
  tokenButton?.addEventListener("click", pasted);
  return () => {
    button?.removeEventListener("click", browser);
    tokenButton?.removeEventListener("click", pasted);
  };
}

/** Forgets the stored token; each place then shows its own signed-out state. */
export function signOut(): Promise<null> {
  return clearToken();
}
