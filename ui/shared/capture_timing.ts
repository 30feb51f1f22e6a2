// How long a window of ours is given to leave the screen before the screen is taken, so the capture
// shows what lies beneath: the toolbar before a full-screen or window capture, and at most for the
// overlay before its region is read.
export const HIDE_BEFORE_CAPTURE_MS = 200;
