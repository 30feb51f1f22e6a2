// The toolbar page: the window that lives as long as the program. It listens for the core's events
// from its first moment, so that nothing sent at start is missed.
import "../shared/shell";

document.documentElement.dataset.ready = "true";
