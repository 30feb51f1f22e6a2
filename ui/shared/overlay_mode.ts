// How the overlay selects what to capture: a dragged rectangle or a free-hand outline. The toolbar
// names it in the overlay's address (`overlay.html?mode=…`) and the overlay page reads it back.
export type OverlayMode = "region" | "freeform";
