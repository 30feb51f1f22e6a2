// The "Add to Collection" drop-down: the user's recent collections, one button each.
import { type Collection, getRecentCollections } from "../shared/api";
import { showToast } from "../shared/toast";
import { signedIn } from "./signed_in";

const DROPDOWN_COLLECTIONS = 20;

export class CollectionDropdown {
  private readonly list: HTMLElement;
  /** Bumped at every opening, so that a slow answer cannot fill a list opened again since. */
  private opening = 0;

  constructor(
    anchor: HTMLElement,
    button: HTMLElement,
    private readonly choose: (collection: Collection) => void,
  ) {
    this.list = anchor.querySelector("#collection-dropdown") as HTMLElement;
    button.addEventListener("click", () => void this.toggle());
    document.addEventListener("click", (event) => {
      if (!this.list.hidden && !(event.target instanceof Node && anchor.contains(event.target))) this.close();
    });
  }

  get isOpen(): boolean {
    return !this.list.hidden;
  }

  close(): void {
    this.opening++;
    this.list.hidden = true;
    this.list.replaceChildren();
  }

  private line(text: string, className: string): HTMLElement {
    const element = document.createElement("div");
    element.className = className;
    element.textContent = text;
    return element;
  }

  private async toggle(): Promise<void> {
    if (this.isOpen) {
      this.close();
      return;
    }
    const opening = ++this.opening;
    if (!(await signedIn())) {
      showToast("Connect to Quorvix first", "error");
      return;
    }
    if (opening !== this.opening) return;
    this.list.replaceChildren(this.line("Loading...", "dropdown-note"));
    this.list.hidden = false;
    let collections: Collection[];
    try {
      collections = await getRecentCollections(DROPDOWN_COLLECTIONS);
    } catch (error) {
      console.error("Failed to load collections:", error);
      if (opening === this.opening) this.list.replaceChildren(this.line("Failed to load", "dropdown-note"));
      return;
    }
    if (opening !== this.opening) return;
    if (collections.length === 0) {
      this.list.replaceChildren(this.line("No collections yet", "dropdown-note"));
      return;
    }
    this.list.replaceChildren(
      ...collections.map((collection) => {
        const choice = document.createElement("button");
        choice.className = "dropdown-item";
        choice.textContent = typeof collection.title === "string" ? collection.title : "";
        choice.addEventListener("click", (event) => {
          event.stopPropagation();
          this.close();
          this.choose(collection);
        });
        return choice;
      }),
    );
  }
}
