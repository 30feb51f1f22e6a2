// The preferences page's elements by id; a missing one is a fault of the page's markup.
export function byId<T extends HTMLElement = HTMLElement>(doc: Document, id: string): T {
  const found = doc.getElementById(id);
  if (!found) throw new Error(`the preferences page has no element ${id}`);
  return found as T;
}
