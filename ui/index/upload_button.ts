// The upload button while an upload runs: disabled, its content only the progress text; afterwards
// enabled with the icon and label it had when the page started.

export class UploadButton {
  private readonly idleContent: Node[];

  constructor(private readonly button: HTMLButtonElement) {
    this.idleContent = Array.from(button.childNodes, (node) => node.cloneNode(true));
  }

  busy(text: string): void {
    this.button.disabled = true;
    this.button.textContent = text;
  }

  idle(): void {
    this.button.replaceChildren(...this.idleContent.map((node) => node.cloneNode(true)));
    this.button.disabled = false;
  }
}
