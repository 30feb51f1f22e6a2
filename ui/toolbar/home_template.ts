// The home panel's markup and icons. The texts are the program's own; everything that comes from the
// service or the history is put in later as text, never as markup.

const ICONS = {
  back: '<path d="M15 18l-6-6 6-6"/>',
  capture: '<path d="M4 8V5a1 1 0 0 1 1-1h3M16 4h3a1 1 0 0 1 1 1v3M20 16v3a1 1 0 0 1-1 1h-3M8 20H5a1 1 0 0 1-1-1v-3"/>',
  settings:
    '<circle cx="12" cy="12" r="3"/><path d="M19.4 15a1.7 1.7 0 0 0 .3 1.8l.1.1a2 2 0 1 1-2.8 2.8l-.1-.1a1.7 1.7 0 0 0-1.8-.3 1.7 1.7 0 0 0-1 1.5V21a2 2 0 1 1-4 0v-.1a1.7 1.7 0 0 0-1.1-1.5 1.7 1.7 0 0 0-1.8.3l-.1.1a2 2 0 1 1-2.8-2.8l.1-.1a1.7 1.7 0 0 0 .3-1.8 1.7 1.7 0 0 0-1.5-1H3a2 2 0 1 1 0-4h.1a1.7 1.7 0 0 0 1.5-1.1 1.7 1.7 0 0 0-.3-1.8l-.1-.1a2 2 0 1 1 2.8-2.8l.1.1a1.7 1.7 0 0 0 1.8.3H9a1.7 1.7 0 0 0 1-1.5V3a2 2 0 1 1 4 0v.1a1.7 1.7 0 0 0 1 1.5 1.7 1.7 0 0 0 1.8-.3l.1-.1a2 2 0 1 1 2.8 2.8l-.1.1a1.7 1.7 0 0 0-.3 1.8V9a1.7 1.7 0 0 0 1.5 1H21a2 2 0 1 1 0 4h-.1a1.7 1.7 0 0 0-1.5 1z"/>',
  logout: '<path d="M9 21H5a2 2 0 0 1-2-2V5a2 2 0 0 1 2-2h4M16 17l5-5-5-5M21 12H9"/>',
  pencil: '<path d="M12 20h9M16.5 3.5a2.1 2.1 0 0 1 3 3L7 19l-4 1 1-4z"/>',
  link: '<path d="M10 13a5 5 0 0 0 7.5.5l3-3a5 5 0 0 0-7-7l-1.7 1.7M14 11a5 5 0 0 0-7.5-.5l-3 3a5 5 0 0 0 7 7l1.7-1.7"/>',
  check: '<path d="M20 6L9 17l-5-5"/>',
  picture: '<rect x="3" y="4" width="18" height="16" rx="2"/><circle cx="8.5" cy="9.5" r="1.5"/><path d="M21 15l-5-5L5 20"/>',
  annotate: '<path d="M14 3h7v7M10 14L21 3M19 14v5a2 2 0 0 1-2 2H5a2 2 0 0 1-2-2V7a2 2 0 0 1 2-2h5"/>',
} as const;

type IconName = keyof typeof ICONS;

export function icon(name: IconName): string {
  return (
    '<svg viewBox="0 0 24 24" width="14" height="14" fill="none" stroke="currentColor" stroke-width="2" ' +
    `stroke-linecap="round" stroke-linejoin="round" aria-hidden="true">${ICONS[name]}</svg>`
  );
}

export const HOME_PANEL_MARKUP = `
<div id="screen-loading" class="home-screen home-loading">
  <div class="home-spinner" role="progressbar" aria-label="Loading"></div>
</div>

<div id="screen-login" class="home-screen home-login" hidden>
  <button id="btn-login-back" class="home-icon-btn login-back" type="button" title="Back to toolbar">${icon("back")}</button>
  <div class="login-card">
    <h1 class="login-title">Quorvix</h1>
    <p class="login-tagline">Capture, annotate &amp; share screenshots</p>
    <button id="btn-browser-login" class="home-primary" type="button">Sign in with Browser</button>
    <div class="login-divider"><span>or paste token</span></div>
    <div class="login-token-row">
      <input id="login-token-input" type="password" placeholder="qvx_..." autocomplete="off" spellcheck="false">
      <button id="btn-save-login-token" class="home-secondary" type="button">Save</button>
    </div>
    <div id="login-error" class="login-error" hidden></div>
  </div>
</div>

<div id="screen-home" class="home-screen home-main" hidden>
  <div class="home-header">
    <div id="user-bar" class="user-bar">
      <img id="user-avatar" class="user-avatar" alt="" hidden>
      <span id="user-name" class="user-name">User</span>
    </div>
    <button id="btn-home-signin" class="home-secondary home-signin" type="button" hidden>Sign in</button>
    <button id="btn-home-back" class="home-icon-btn" type="button" title="Back to toolbar">${icon("back")}</button>
  </div>
  <div class="home-capture">
    <button id="btn-home-capture" class="home-primary" type="button">${icon("capture")}<span>Start Capture</span></button>
    <div class="home-hint">or press <kbd>Ctrl+Shift+S</kbd></div>
  </div>
  <div class="home-section">
    <div class="home-section-head">
      <span class="home-section-title">Recent Captures</span>
      <button id="btn-view-all" class="home-link-btn" type="button">View All</button>
    </div>
    <div id="recent-list" class="recent-list"></div>
  </div>
  <div class="home-footer">
    <button id="btn-home-settings" class="home-icon-btn" type="button" title="Settings">${icon("settings")}</button>
    <button id="btn-logout" class="home-icon-btn" type="button" title="Sign out">${icon("logout")}</button>
  </div>
</div>
`;
