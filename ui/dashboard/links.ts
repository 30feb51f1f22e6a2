// Addresses of the service's web pages for a collection. Ids and slugs come from the service and are
// escaped, so that an odd one cannot point the browser at another page of the site.

export function collectionUrl(baseUrl: string, collectionId: string): string {
  return `${baseUrl}/collection/${encodeURIComponent(collectionId)}`;
}

/** The public share address of a collection. */
export function shareUrl(baseUrl: string, slug: string): string {
  return `${baseUrl}/s/${encodeURIComponent(slug)}`;
}
