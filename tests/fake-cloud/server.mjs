// A stand-in for the Quorvix cloud service, for tests: the account, media, collection, version and
// device pairing endpoints with the fields the program reads, answers a test can script, and a
// record of every request. Loopback only, Node's standard library only.
//
//   const cloud = await startFakeCloud();          // cloud.url is http://127.0.0.1:PORT
//   cloud.script("POST", "/api/media/upload", { status: 403, json: { error: "Free tier limit" } });
//   ... cloud.requests ...
//   await cloud.close();
import { createServer } from "node:http";
import { randomBytes } from "node:crypto";
import { setTimeout as sleep } from "node:timers/promises";
import { multipartBoundary, parseMultipart } from "./multipart.mjs";

/** The origin our pages are served from. */
export const PAGE_ORIGIN = "quorvix-app://localhost";

const ALLOWED_METHODS = "GET, POST, PUT, PATCH, DELETE, OPTIONS";

/**
 * Reads a request's body; with `bytesPerSecond` it is taken no faster than that, so that the sender,
 * held back by the connection, sees a slow uplink.
 */
function readBody(request, bytesPerSecond = 0) {
  return new Promise((resolve, reject) => {
    const chunks = [];
    const started = Date.now();
    let received = 0;
    request.on("data", (chunk) => {
      chunks.push(chunk);
      received += chunk.length;
      if (bytesPerSecond > 0) {
        const due = started + (received / bytesPerSecond) * 1000;
        const wait = due - Date.now();
        if (wait > 0) {
          request.pause();
          setTimeout(() => request.resume(), wait);
        }
      }
    });
    request.on("end", () => resolve(Buffer.concat(chunks)));
    request.on("error", reject);
  });
}

function matches(pattern, path) {
  return typeof pattern === "string" ? pattern === path : pattern.test(path);
}

export class FakeCloud {
  constructor({ origins = [PAGE_ORIGIN], tokens = [] } = {}) {
    this.origins = new Set(origins);
    /** Tokens the service accepts; approving a pairing code adds its token. */
    this.tokens = new Set(tokens);
    /** Every request, preflights included, in the order received. */
    this.requests = [];
    this.scripts = [];
    this.user = { name: "Test User", email: "test@example.test", image: null };
    this.collections = [];
    this.media = [];
    /** The version document; null answers 404. */
    this.version = { latest: "0.2.2", clients: { vidirir: { min: "0.2.0", download: "https://example.test/download" } } };
    /** Pairing codes by code: { deviceId, status, token }. */
    this.pairings = new Map();
    /** Codes handed out next, in order; afterwards random ones. */
    this.nextCodes = [];
    this.sockets = new Set();
    this.waiters = [];
    this.counter = 0;
    /** Whether "/api/media?sha256={hex}" finds media by the checksum of their file. */
    this.offersChecksumLookup = true;
  }

  async start() {
    this.server = createServer((request, response) => {
      this.handle(request, response).catch((error) => {
        if (!response.headersSent) this.send(request, response, 500, { error: String(error) });
      });
    });
    this.server.on("connection", (socket) => {
      this.sockets.add(socket);
      socket.on("close", () => this.sockets.delete(socket));
    });
    await new Promise((resolve) => this.server.listen(0, "127.0.0.1", resolve));
    this.url = `http://127.0.0.1:${this.server.address().port}`;
    return this;
  }

  async close() {
    for (const socket of this.sockets) socket.destroy();
    await new Promise((resolve) => this.server.close(resolve));
  }

  /**
   * Answers the next `times` requests (Infinity: all) to `method` and `path` (a string, or a RegExp
   * tried on the path with its query) with `answer`:
   *   { status, json }            a JSON body
   *   { status, body, type }      a text body ("" or absent: none)
   *   { delayMs, ... }            the same answer, later
   *   { delayMs }                 the service's own answer, later
   *   { drop: true }              the connection is closed without an answer
   *   { stall: true }             no answer at all, until the service closes
   *   { late: true, delayMs }     the service does its work at once and answers later (after the
   *                               client may have given up); with stall: true, never
   *   delayMs may be a function, asked for each answer (a random delay, say)
   *   { bytesPerSecond }          the request body is read no faster than that (a slow uplink);
   *                               combines with the others
   */
  script(method, path, answer, { times = 1 } = {}) {
    this.scripts.push({ method, path, answer, times });
    return this;
  }

  /** Forgets the record of requests and the scripted answers. */
  reset() {
    this.requests.length = 0;
    this.scripts.length = 0;
  }

  /** Upload requests whose whole file arrived, by the SHA-256 of the file. */
  uploadsPerChecksum() {
    const counts = new Map();
    for (const request of this.requestsTo("POST", "/api/media/upload")) {
      const file = request.parts?.find((part) => part.name === "file");
      if (file) counts.set(file.sha256, (counts.get(file.sha256) ?? 0) + 1);
    }
    return counts;
  }

  /** Media the service holds, by the SHA-256 of their file. */
  mediaPerChecksum() {
    const counts = new Map();
    for (const item of this.media) if (item.sha256) counts.set(item.sha256, (counts.get(item.sha256) ?? 0) + 1);
    return counts;
  }

  /** The recorded requests (preflights left out) to `method` and `path`, RegExp allowed. */
  requestsTo(method, path) {
    return this.requests.filter((r) => !r.preflight && r.method === method && matches(path, r.path));
  }

  /** Resolves with the first request (present or future) for which `check` holds. */
  waitForRequest(check, timeoutMs = 10000) {
    const found = this.requests.find(check);
    if (found) return Promise.resolve(found);
    return new Promise((resolve, reject) => {
      const timer = setTimeout(() => reject(new Error("timed out waiting for a request to the fake cloud")), timeoutMs);
      this.waiters.push({
        check,
        resolve: (entry) => {
          clearTimeout(timer);
          resolve(entry);
        },
      });
    });
  }

  approve(code, token = `qvx_${randomBytes(12).toString("hex")}`) {
    const pairing = this.pairing(code);
    Object.assign(pairing, { status: "approved", token });
    this.tokens.add(token);
    return token;
  }

  expire(code) {
    this.pairing(code).status = "expired";
  }

  pairing(code) {
    const pairing = this.pairings.get(code);
    if (!pairing) throw new Error(`the fake cloud handed out no code ${code}`);
    return pairing;
  }

  /** The code of the latest pairing request. */
  get lastCode() {
    return [...this.pairings.keys()].at(-1);
  }

  corsHeaders(request) {
    const origin = request.headers.origin;
    if (!origin || !this.origins.has(origin)) return {};
    return { "Access-Control-Allow-Origin": origin, Vary: "Origin" };
  }

  send(request, response, status, json, headers = {}) {
    const body = json === undefined ? "" : JSON.stringify(json);
    response.writeHead(status, {
      ...this.corsHeaders(request),
      ...(json === undefined ? {} : { "Content-Type": "application/json" }),
      ...headers,
    });
    response.end(body);
  }

  record(request, url, body) {
    const contentType = request.headers["content-type"] ?? "";
    const entry = {
      method: request.method,
      path: url.pathname + url.search,
      pathname: url.pathname,
      query: Object.fromEntries(url.searchParams),
      headers: { ...request.headers },
      origin: request.headers.origin ?? null,
      preflight: request.method === "OPTIONS",
      text: body.length > 0 && !multipartBoundary(contentType) ? body.toString("utf8") : null,
      json: null,
      parts: null,
    };
    if (/^application\/json\b/i.test(contentType)) {
      try {
        entry.json = JSON.parse(entry.text);
      } catch {
        entry.json = null;
      }
    }
    const boundary = multipartBoundary(contentType);
    if (boundary) entry.parts = parseMultipart(body, boundary);
    this.requests.push(entry);
    const waiting = this.waiters;
    this.waiters = [];
    for (const waiter of waiting) {
      if (waiter.check(entry)) waiter.resolve(entry);
      else this.waiters.push(waiter);
    }
    return entry;
  }

  scriptedAnswer(method, path) {
    const index = this.scripts.findIndex((s) => s.method === method && matches(s.path, path));
    if (index < 0) return null;
    const script = this.scripts[index];
    if (--script.times <= 0) this.scripts.splice(index, 1);
    return script.answer;
  }

  async handle(request, response) {
    const url = new URL(request.url, this.url);
    const scripted = request.method === "OPTIONS" ? null : this.scriptedAnswer(request.method, url.pathname + url.search);
    const entry = this.record(request, url, await readBody(request, scripted?.bytesPerSecond));

    if (entry.preflight) {
      const allowed = this.corsHeaders(request);
      response.writeHead(204, {
        ...allowed,
        ...(allowed["Access-Control-Allow-Origin"]
          ? {
              "Access-Control-Allow-Methods": ALLOWED_METHODS,
              "Access-Control-Allow-Headers": request.headers["access-control-request-headers"] ?? "",
              "Access-Control-Max-Age": "0",
            }
          : {}),
      });
      response.end();
      return;
    }

    if (scripted) return this.answerScripted(request, response, scripted, entry);
    const [status, json] = this.route(entry);
    this.send(request, response, status, json);
  }

  async answerScripted(request, response, answer, entry) {
    const delayMs = typeof answer.delayMs === "function" ? answer.delayMs() : answer.delayMs;
    if (answer.late) {
      const [status, json] = this.route(entry);
      if (delayMs) await sleep(delayMs);
      if (answer.stall) return;
      return this.send(request, response, status, json);
    }
    if (delayMs) await sleep(delayMs);
    if (answer.stall) return;
    if (!("status" in answer || "json" in answer || "body" in answer || answer.drop)) {
      const [status, json] = this.route(entry);
      return this.send(request, response, status, json);
    }
    if (answer.drop) {
      request.socket.destroy();
      return;
    }
    if ("json" in answer) return this.send(request, response, answer.status ?? 200, answer.json);
    response.writeHead(answer.status ?? 200, {
      ...this.corsHeaders(request),
      ...(answer.body ? { "Content-Type": answer.type ?? "text/plain" } : {}),
    });
    response.end(answer.body ?? "");
  }

  authorised(entry) {
    const match = /^Bearer (.+)$/.exec(entry.headers.authorization ?? "");
    return match !== null && this.tokens.has(match[1]);
  }

  nextId(kind) {
    return `${kind}-${++this.counter}`;
  }

  /** The service's own answers: [status, JSON body]. */
  route(entry) {
    const { method, pathname } = entry;
    if (pathname === "/api/version" && method === "GET") return this.version ? [200, this.version] : [404, { error: "Not found" }];
    if (pathname === "/api/auth/device") return this.routePairing(entry);
    if (!pathname.startsWith("/api/")) return [404, { error: "Not found" }];
    if (!this.authorised(entry)) return [401, { error: "Unauthorized" }];

    if (pathname === "/api/me" && method === "GET") return [200, { user: this.user }];
    if (pathname === "/api/media" && method === "GET") {
      const limit = Number.parseInt(entry.query.limit ?? "20", 10);
      if (!this.offersChecksumLookup) return [200, { items: this.media.slice(0, limit).map(({ sha256: _hidden, ...item }) => item) }];
      const wanted = entry.query.sha256;
      const listed = wanted === undefined ? this.media : this.media.filter((item) => item.sha256 === wanted);
      return [200, { items: listed.slice(0, limit) }];
    }
    if (pathname === "/api/media/upload" && method === "POST") {
      const file = entry.parts?.find((part) => part.name === "file");
      if (!file) return [400, { error: "No file" }];
      const item = { id: this.nextId("media"), filename: file.filename, size: file.size, sha256: file.sha256, createdAt: new Date().toISOString() };
      this.media.unshift(item);
      return [200, item];
    }
    if (pathname === "/api/collections" && method === "GET") return [200, this.collections];
    if (pathname === "/api/collections" && method === "POST") {
      const collection = {
        id: this.nextId("collection"),
        title: entry.json?.title,
        slug: randomBytes(4).toString("hex"),
        createdAt: new Date().toISOString(),
        status: "active",
        items: [],
      };
      this.collections.unshift(collection);
      return [200, collection];
    }
    const one = /^\/api\/collections\/([^/]+)(\/items)?$/.exec(pathname);
    const collection = one && this.collections.find((c) => c.id === one[1]);
    if (one && !collection) return [404, { error: "Collection not found" }];
    if (one && one[2] && method === "POST") {
      const item = { id: this.nextId("item"), ...entry.json };
      collection.items.push(item);
      return [200, item];
    }
    if (one && !one[2] && method === "PATCH") {
      Object.assign(collection, entry.json);
      return [200, { ok: true }];
    }
    return [404, { error: "Not found" }];
  }

  routePairing(entry) {
    if (entry.method === "POST") {
      const deviceId = entry.json?.deviceId;
      if (typeof deviceId !== "string" || deviceId === "") return [400, { error: "deviceId is required" }];
      const code = this.nextCodes.shift() ?? randomBytes(3).toString("hex").toUpperCase();
      this.pairings.set(code, { deviceId, status: "pending", token: null });
      return [200, { code }];
    }
    const pairing = this.pairings.get(entry.query.code);
    if (!pairing) return [404, { error: "Unknown code" }];
    return [200, pairing.status === "approved" ? { status: "approved", token: pairing.token } : { status: pairing.status }];
  }
}

export function startFakeCloud(options) {
  return new FakeCloud(options).start();
}
