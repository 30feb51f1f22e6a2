// The longest a window of ours is given to leave the screen before the screen is taken, so the capture
// shows what lies beneath: the toolbar before a full-screen or window capture and the overlay before
// its region is read. The shell usually answers sooner, once the window is really off the screen.
export const HIDE_BEFORE_CAPTURE_MS = 200;
