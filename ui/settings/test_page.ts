// The real settings markup as a document of its own, for the page's unit tests. Only the body is
// taken: the test DOM would try to fetch the head's style sheets and script.
import { readFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";

const markup = readFileSync(join(dirname(fileURLToPath(import.meta.url)), "settings.html"), "utf8");
const body = /<body>([\s\S]*)<\/body>/.exec(markup)?.[1] ?? "";

export function settingsPage(): Document {
  const doc = document.implementation.createHTMLDocument("settings");
  doc.body.innerHTML = body;
  return doc;
}
