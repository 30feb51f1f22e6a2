import type { AnnotationDocument } from "./annotation";

/**
 * Every change of the document is a snapshot. Snapshots are copied on the way in and on the way
 * out, so a caller editing what it was handed can never alter the history behind its back.
 */
export class AnnotationHistory {
  private snapshots: AnnotationDocument[];
  private index = 0;

  constructor(initial: AnnotationDocument = []) {
    this.snapshots = [structuredClone(initial)];
  }

  current(): AnnotationDocument {
    return structuredClone(this.snapshots[this.index]);
  }

  push(doc: AnnotationDocument): void {
    this.snapshots.splice(this.index + 1);
    this.snapshots.push(structuredClone(doc));
    this.index = this.snapshots.length - 1;
  }

  undo(): AnnotationDocument {
    if (this.index > 0) this.index--;
    return this.current();
  }

  redo(): AnnotationDocument {
    if (this.index < this.snapshots.length - 1) this.index++;
    return this.current();
  }

  canUndo(): boolean {
    return this.index > 0;
  }

  canRedo(): boolean {
    return this.index < this.snapshots.length - 1;
  }
}
