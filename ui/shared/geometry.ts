// The plane every page works in: points, sizes and rectangles, in whatever unit the caller names
// (logical points of a window or the screen, device pixels, capture pixels).

export interface Point {
  x: number;
  y: number;
}

export interface Size {
  width: number;
  height: number;
}

export type Rect = Point & Size;
