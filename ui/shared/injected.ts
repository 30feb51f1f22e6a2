// Injected into every page before its own scripts: a click on a link that opens in a new window
// (target "_blank") to a web, mail or telephone address goes to the user's default handler instead
// of navigating inside the program.

const externalAddress = /^(https?:\/\/|mailto:|tel:)/i;

function externalLinkTarget(event: MouseEvent): string | null {
  const target = event.target;
  if (!(target instanceof Element)) return null;
  const link = target.closest("a");
  if (!link || link.target !== "_blank") return null;
  const address = link.href;
  return externalAddress.test(address) ? address : null;
}

export function installExternalLinkHandler(doc: Document, open: (url: string) => void): void {
  doc.addEventListener(
    "click",
    (event) => {
      const address = externalLinkTarget(event);
      if (!address) return;
      event.preventDefault();
      event.stopPropagation();
      open(address);
    },
    true,
  );
}

installExternalLinkHandler(document, (url) => {
  void fetch(`${location.origin}/shell/opener_open_url`, {
    method: "POST",
    headers: { "Content-Type": "application/json" },
    body: JSON.stringify({ url }),
  }).catch(() => undefined);
});
