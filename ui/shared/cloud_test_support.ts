// Test support for the cloud modules: one stand-in for `fetch` that answers both the core's commands
// (our own scheme) and the cloud service, and records every request. Not bundled into any page.
import { vi } from "vitest";

export const BASE = "https://cloud.test";

/** A request that reached the cloud service. */
export interface CloudRequest {
  url: string;
  path: string;
  method: string;
  headers: Record<string, string>;
  /** The JSON body, the form, or the text, as sent. */
  body: unknown;
}

interface CommandCall {
  command: string;
  args: Record<string, unknown>;
}

/** A command's answer: a value, or `{ fails: "text" }` for the core's error string. */
type CommandHandler = (args: Record<string, unknown>) => unknown;

/**
 * A cloud answer, or "network" for a connection that fails before the request went out, "lost" for
 * one that fails after it went out, or "stall" for an answer that never comes.
 */
type CloudOutcome = Response | "network" | "lost" | "stall";
export type CloudAnswer = CloudOutcome | Promise<CloudOutcome>;

export const fails = (reason: string) => ({ fails: reason });

export function json(status: number, value: unknown): Response {
  return new Response(JSON.stringify(value), { status, headers: { "Content-Type": "application/json" } });
}

export function text(status: number, body = ""): Response {
  return new Response(body === "" ? null : body, { status });
}

function headersOf(init: RequestInit | undefined): Record<string, string> {
  const out: Record<string, string> = {};
  new Headers(init?.headers).forEach((value, key) => {
    out[key.toLowerCase()] = value;
  });
  return out;
}

function decode(body: BodyInit | null | undefined): unknown {
  if (body === undefined || body === null) return undefined;
  if (typeof body === "string") {
    try {
      return JSON.parse(body);
    } catch {
      return body;
    }
  }
  if (body instanceof Uint8Array) return JSON.parse(new TextDecoder().decode(body));
  return body;
}

export class FakeBackend {
  readonly commands = new Map<string, CommandHandler>();
  readonly commandCalls: CommandCall[] = [];
  readonly cloudRequests: CloudRequest[] = [];
  cloud: (request: CloudRequest) => CloudAnswer = () => json(404, { error: "Not found" });

  constructor(settings: Record<string, unknown> = { quorvix_url: BASE }, token: string | null = "qvx_test") {
    this.command("get_settings", () => settings);
    this.command("get_token", () => token);
    this.command("get_device_id", () => "device-1");
    this.command("store_token", () => null);
    this.command("clear_token", () => null);
    this.command("opener_open_url", () => null);
  }

  command(name: string, handler: CommandHandler): this {
    this.commands.set(name, handler);
    return this;
  }

  /** The commands called so far, in order; only those named `name` when given. */
  called(name?: string): CommandCall[] {
    return this.commandCalls.filter((call) => name === undefined || call.command === name);
  }

  install(): void {
    vi.stubGlobal(
      "fetch",
      vi.fn((input: string | URL, init?: RequestInit) => this.fetch(String(input), init)),
    );
    // The class below has a `this` of its own.
    // eslint-disable-next-line @typescript-eslint/no-this-alias
    const backend = this;
    vi.stubGlobal(
      "XMLHttpRequest",
      class extends FakeXhr {
        protected override backend(): FakeBackend {
          return backend;
        }
      },
    );
  }

  async fetch(url: string, init?: RequestInit, onSent?: () => void): Promise<Response> {
    const parsed = new URL(url);
    if (parsed.protocol === "quorvix-app:") {
      const command = decodeURIComponent(parsed.pathname.replace(/^\/(ipc|shell)\//, ""));
      const args = (decode(init?.body) ?? {}) as Record<string, unknown>;
      this.commandCalls.push({ command, args });
      const handler = this.commands.get(command);
      if (!handler) return json(400, `Command ${command} not found`);
      try {
        const result = await handler(args);
        if (typeof result === "object" && result !== null && "fails" in result) {
          return json(400, (result as { fails: string }).fails);
        }
        return json(200, result ?? null);
      } catch (error) {
        return json(400, String(error));
      }
    }

    const request: CloudRequest = {
      url,
      path: parsed.pathname + parsed.search,
      method: init?.method ?? "GET",
      headers: headersOf(init),
      body: decode(init?.body),
    };
    this.cloudRequests.push(request);
    const signal = init?.signal;
    const aborted = new Promise<never>((_, reject) => {
      const abort = () => reject(new DOMException("The operation was aborted.", "AbortError"));
      if (signal?.aborted) abort();
      signal?.addEventListener("abort", abort);
    });
    const answer = await Promise.race([Promise.resolve(this.cloud(request)), aborted]);
    if (answer === "network") throw new TypeError("Load failed");
    onSent?.();
    if (answer === "lost") throw new TypeError("Load failed");
    if (answer === "stall") return aborted;
    // A table's answer may serve several requests; each reads a body of its own.
    return answer.clone();
  }
}

/**
 * XMLHttpRequest as the upload path uses it, over the same stand-in: the request's body counts as
 * sent once the service has it (its upload "load" event), then the answer arrives.
 */
abstract class FakeXhr {
  static readonly HEADERS_RECEIVED = 2;
  readonly upload = new EventTarget();
  private readonly events = new EventTarget();
  private readonly headers = new Headers();
  private readonly controller = new AbortController();
  private method = "GET";
  private url = "";
  readyState = 0;
  status = 0;
  responseText = "";

  protected abstract backend(): FakeBackend;

  open(method: string, url: string): void {
    this.method = method;
    this.url = url;
  }

  setRequestHeader(name: string, value: string): void {
    this.headers.set(name, value);
  }

  addEventListener(type: string, listener: EventListener): void {
    this.events.addEventListener(type, listener);
  }

  abort(): void {
    this.controller.abort();
  }

  send(body: BodyInit | null): void {
    const sent = () => {
      this.upload.dispatchEvent(new Event("progress"));
      this.upload.dispatchEvent(new Event("load"));
    };
    this.backend()
      .fetch(this.url, { method: this.method, headers: this.headers, body, signal: this.controller.signal }, sent)
      .then(async (response) => {
        this.readyState = FakeXhr.HEADERS_RECEIVED;
        this.status = response.status;
        this.events.dispatchEvent(new Event("readystatechange"));
        this.responseText = await response.text();
        this.readyState = 4;
        this.events.dispatchEvent(new Event("load"));
      })
      .catch(() => this.events.dispatchEvent(new Event(this.controller.signal.aborted ? "abort" : "error")));
  }
}

/** The part "file" of a multipart body, as the service would read it. */
export async function filePart(body: unknown): Promise<{ filename: string; type: string; bytes: number[] }> {
  const file = (body as FormData).get("file") as File;
  return { filename: file.name, type: file.type, bytes: Array.from(new Uint8Array(await file.arrayBuffer())) };
}

/** Lets every settled promise and queued task run. */
export async function settle(rounds = 20): Promise<void> {
  for (let i = 0; i < rounds; i++) await Promise.resolve();
}
