// The media library's selection: item ids in the order the user picked them, because bulk actions
// upload and number collection items in that order.

export class Selection {
  private readonly ids = new Set<string>();

  /** Adds the id at the end, or takes it out; answers whether it is selected now. */
  toggle(id: string): boolean {
    if (this.ids.delete(id)) return false;
    this.ids.add(id);
    return true;
  }

  /** Adds the ids not yet selected, after the ones already selected. */
  addAll(ids: Iterable<string>): void {
    for (const id of ids) this.ids.add(id);
  }

  remove(id: string): void {
    this.ids.delete(id);
  }

  clear(): void {
    this.ids.clear();
  }

  has(id: string): boolean {
    return this.ids.has(id);
  }

  get size(): number {
    return this.ids.size;
  }

  /** A copy, so that an action may change the selection while it walks the list. */
  ordered(): string[] {
    return [...this.ids];
  }
}
