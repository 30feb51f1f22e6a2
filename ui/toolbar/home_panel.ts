// The toolbar window's second form: account, recent captures and shortcuts.

/** What the panel asks of the toolbar page it lives in. */
export interface HomePanelActions {
  /** Puts the window back into the capture bar form (expanded, always on top). */
  backToToolbar(): Promise<void>;
  /** Starts a region capture; the panel calls backToToolbar first. */
  startRegionCapture(): Promise<void>;
  /** Opens a stored capture in the next numbered editor window (record id, bytes already handed over). */
  openEditor(captureId: string): Promise<boolean>;
  openDashboard(): Promise<void>;
  openSettings(): Promise<void>;
}

export interface HomePanel {
  /** Called each time the window has switched into the home panel form. */
  show(): Promise<void>;
}

/** Builds the panel inside `container` (the page's #home-panel element). */
export function mountHomePanel(container: HTMLElement, actions: HomePanelActions): HomePanel {
  void container;
  void actions;
  return { show: async () => {} };
}
