// A small W3C WebDriver client over fetch, for WebKitWebDriver attached to our program. Every request
// has its own time-out: a driver waiting for a program that never allowed automation would hang.

const ELEMENT = "element-6066-11e4-a52e-4f735466cecf";

export class WebDriverError extends Error {
  constructor(message, data) {
    super(message);
    this.data = data;
  }
}

export class WebDriver {
  constructor(base) {
    this.base = base;
    this.sessionId = null;
  }

  async request(method, path, body, timeoutMs = 30000) {
    const url = this.sessionId && !path.startsWith("/session") ? `${this.base}/session/${this.sessionId}${path}` : `${this.base}${path}`;
    const response = await fetch(url, {
      method,
      headers: body === undefined ? {} : { "Content-Type": "application/json" },
      body: body === undefined ? undefined : JSON.stringify(body),
      signal: AbortSignal.timeout(timeoutMs),
    });
    const data = await response.json();
    if (!response.ok) throw new WebDriverError(`${method} ${path}: ${data.value?.error}: ${data.value?.message}`, data.value);
    return data.value;
  }

  async startSession() {
    const value = await this.request("POST", "/session", { capabilities: {} }, 20000);
    this.sessionId = value.sessionId;
    return value;
  }

  async endSession() {
    if (!this.sessionId) return;
    try {
      await this.request("DELETE", `/session/${this.sessionId}`, undefined, 5000);
    } catch {
      // the program may be gone already
    }
    this.sessionId = null;
  }

  handles() {
    return this.request("GET", "/window/handles");
  }

  switchTo(handle) {
    return this.request("POST", "/window", { handle });
  }

  currentUrl() {
    return this.request("GET", "/url");
  }

  title() {
    return this.request("GET", "/title");
  }

  navigate(url) {
    return this.request("POST", "/url", { url });
  }

  newWindow() {
    return this.request("POST", "/window/new", { type: "window" });
  }

  /** Runs a function body in the page; a returned promise is awaited. */
  execute(script, args = []) {
    return this.request("POST", "/execute/sync", { script, args });
  }

  /** Runs script whose last argument is a callback to call with the result. */
  executeAsync(script, args = []) {
    return this.request("POST", "/execute/async", { script, args });
  }

  async find(selector) {
    const value = await this.request("POST", "/element", { using: "css selector", value: selector });
    return value[ELEMENT];
  }

  async findAll(selector) {
    const values = await this.request("POST", "/elements", { using: "css selector", value: selector });
    return values.map((value) => value[ELEMENT]);
  }

  click(element) {
    return this.request("POST", `/element/${element}/click`, {});
  }

  type(element, text) {
    return this.request("POST", `/element/${element}/value`, { text });
  }

  rect(element) {
    return this.request("GET", `/element/${element}/rect`);
  }

  text(element) {
    return this.request("GET", `/element/${element}/text`);
  }

  /** Low-level input: a list of W3C action sources (pointer and key). */
  actions(sources) {
    return this.request("POST", "/actions", { actions: sources });
  }

  releaseActions() {
    return this.request("DELETE", "/actions");
  }

  /** A PNG of the current window's page, as a Buffer. */
  async screenshot() {
    return Buffer.from(await this.request("GET", "/screenshot"), "base64");
  }
}

export { ELEMENT };
