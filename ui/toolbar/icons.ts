// Line icons of the capture bar, drawn in the button's text colour.

function icon(body: string, size = 16): string {
  return `<svg width="${size}" height="${size}" viewBox="0 0 24 24" fill="none" stroke="currentColor" stroke-width="2" stroke-linecap="round" stroke-linejoin="round" aria-hidden="true">${body}</svg>`;
}

function gripDots(): string {
  const dots: string[] = [];
  for (let row = 0; row < 5; row++) {
    for (const x of [3, 7]) dots.push(`<circle cx="${x}" cy="${4 + row * 5}" r="1.2"/>`);
  }
  return `<svg width="10" height="28" viewBox="0 0 10 28" fill="currentColor" aria-hidden="true">${dots.join("")}</svg>`;
}

export const ICONS = {
  grip: gripDots(),
  single: icon('<rect x="5" y="5" width="14" height="14" rx="3"/>'),
  multi: icon('<rect x="8" y="8" width="12" height="12" rx="2.5"/><path d="M16 4H6.5A2.5 2.5 0 0 0 4 6.5V16"/>'),
  region: icon('<path d="M4 9V4h5"/><path d="M15 4h5v5"/><path d="M20 15v5h-5"/><path d="M9 20H4v-5"/>'),
  fullscreen: icon('<rect x="3" y="4" width="18" height="12" rx="2"/><path d="M8 20h8"/><path d="M12 16v4"/>'),
  window: icon('<rect x="3" y="4" width="18" height="16" rx="2"/><path d="M3 9h18"/><path d="M6 6.5h.01M8.5 6.5h.01"/>'),
  delayed: icon('<circle cx="12" cy="13" r="8"/><path d="M12 9v4l2.5 2"/><path d="M10 2h4"/>'),
  dashboard: icon(
    '<rect x="4" y="4" width="7" height="7" rx="1.5"/><rect x="13" y="4" width="7" height="7" rx="1.5"/><rect x="4" y="13" width="7" height="7" rx="1.5"/><rect x="13" y="13" width="7" height="7" rx="1.5"/>',
  ),
  collapse: icon('<path d="M6 12h12"/>'),
  done: icon('<path d="M5 12.5l4.5 4.5L19 7.5"/>', 14),
  viewfinder: icon('<path d="M4 9V4h5"/><path d="M15 4h5v5"/><path d="M20 15v5h-5"/><path d="M9 20H4v-5"/><circle cx="12" cy="12" r="2.5"/>', 20),
} as const;
