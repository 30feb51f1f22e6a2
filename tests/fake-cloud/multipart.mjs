// Reads a multipart/form-data body into its parts, as the cloud service would see them.
import { createHash } from "node:crypto";

/** The boundary of a multipart content type, or null when the type is not multipart/form-data. */
export function multipartBoundary(contentType) {
  if (!/^multipart\/form-data\b/i.test(contentType ?? "")) return null;
  const match = /;\s*boundary=(?:"([^"]+)"|([^;\s]+))/i.exec(contentType);
  return match ? (match[1] ?? match[2]) : null;
}

function parseDisposition(value) {
  const out = {};
  for (const piece of value.split(";").slice(1)) {
    const match = /^\s*([\w*-]+)="?(.*?)"?\s*$/.exec(piece);
    if (match) out[match[1].toLowerCase()] = match[2];
  }
  return out;
}

/**
 * Each part with its name, file name, media type and bytes. Throws on a body that does not follow
 * the format, so a malformed upload shows as a failed test rather than as missing parts.
 */
export function parseMultipart(body, boundary) {
  const delimiter = Buffer.from(`--${boundary}`);
  const parts = [];
  let at = body.indexOf(delimiter);
  if (at < 0) throw new Error("multipart body without its boundary");
  for (;;) {
    at += delimiter.length;
    if (body.subarray(at, at + 2).toString() === "--") return parts;
    if (body.subarray(at, at + 2).toString() !== "\r\n") throw new Error("malformed multipart delimiter line");
    const headerEnd = body.indexOf("\r\n\r\n", at);
    if (headerEnd < 0) throw new Error("multipart part without the end of its headers");
    const headers = {};
    for (const line of body
      .subarray(at + 2, headerEnd)
      .toString("utf8")
      .split("\r\n")) {
      const colon = line.indexOf(":");
      if (colon > 0) headers[line.slice(0, colon).trim().toLowerCase()] = line.slice(colon + 1).trim();
    }
    const next = body.indexOf(Buffer.concat([Buffer.from("\r\n"), delimiter]), headerEnd + 4);
    if (next < 0) throw new Error("multipart part without a closing boundary");
    const data = Buffer.from(body.subarray(headerEnd + 4, next));
    const disposition = parseDisposition(headers["content-disposition"] ?? "");
    parts.push({
      name: disposition.name ?? null,
      filename: disposition.filename ?? null,
      contentType: headers["content-type"] ?? null,
      size: data.length,
      sha256: createHash("sha256").update(data).digest("hex"),
      data,
    });
    at = next + 2;
  }
}
