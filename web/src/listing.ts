// A program's text as a scrolling list of numbered lines.  Only the rows in
// sight are in the page, so a program of millions of lines lists at once.
export const rowHeight = 18;

// Where each line starts, by the file rules: a line ends at CR, LF or CR LF.
export function lineStarts(bytes: Uint8Array): Uint32Array {
  let count = 1;
  for (let i = 0; i < bytes.length; i++) {
    const c = bytes[i];
    if (c === 10 || (c === 13 && bytes[i + 1] !== 10)) count++;
  }
  const starts = new Uint32Array(count + 1);
  let n = 1;
  for (let i = 0; i < bytes.length; i++) {
    const c = bytes[i];
    if (c === 10 || (c === 13 && bytes[i + 1] !== 10)) starts[n++] = i + 1;
  }
  starts[n] = bytes.length + 1;
  return starts;
}

// A program's lines, read from its bytes on demand.
export class LineText {
  private readonly starts: Uint32Array;
  private static decoder = new TextDecoder();
  readonly lineCount: number;

  constructor(readonly bytes: Uint8Array) {
    this.starts = lineStarts(bytes);
    // A line end at the very end starts no further line.
    const n = this.starts.length - 2;
    this.lineCount = n > 0 && this.starts[n] >= bytes.length ? n : n + 1;
  }

  text(line: number): string {
    if (line < 1 || line > this.lineCount) return '';
    let end = this.starts[line] - 1;
    const begin = this.starts[line - 1];
    if (end > begin && this.bytes[end - 1] === 13) end--;
    return LineText.decoder.decode(this.bytes.subarray(begin, Math.max(begin, end)));
  }
}

// What a row says besides its text: a class and a note in a gutter.
export type Decoration = (line: number) => { kind: string; note: string } | null;

export class Listing {
  private doc = new LineText(new Uint8Array());
  private decorate: Decoration | null = null;
  private marked = 0;   // a refused line
  private selected = 0; // a line picked in the preview
  onPick: (line: number) => void = () => {};

  constructor(
    private readonly box: HTMLElement,
    private readonly spacer: HTMLElement,
    private readonly rows: HTMLElement,
  ) {
    box.addEventListener('scroll', () => this.render());
    new ResizeObserver(() => this.render()).observe(box);
    // The keyboard walks the lines: arrows, Page Up and Down, Home, End.
    box.addEventListener('keydown', (event) => {
      const page = Math.max(1, Math.floor(box.clientHeight / rowHeight) - 1);
      const moves: Record<string, number> = { ArrowDown: 1, ArrowUp: -1, PageDown: page, PageUp: -page };
      let line: number;
      if (event.key in moves) line = (this.selected || 0) + moves[event.key];
      else if (event.key === 'Home') line = 1;
      else if (event.key === 'End') line = this.lineCount;
      else return;
      event.preventDefault();
      this.onPick(Math.max(1, Math.min(this.lineCount, line)));
    });
    rows.addEventListener('click', (event) => {
      const row = (event.target as HTMLElement).closest<HTMLElement>('[data-line]');
      if (row) this.onPick(Number(row.dataset.line));
    });
  }

  get selectedLine(): number {
    return this.selected;
  }

  get lineCount(): number {
    return this.doc.lineCount;
  }

  show(doc: LineText, decorate: Decoration | null = null): void {
    this.doc = doc;
    this.decorate = decorate;
    this.marked = this.selected = 0;
    this.spacer.style.height = `${this.lineCount * rowHeight}px`;
    this.box.scrollTop = 0;
    this.render();
  }

  mark(line: number): void {
    this.marked = line;
    this.scrollTo(line);
  }

  select(line: number): void {
    this.selected = line;
    this.scrollTo(line);
  }

  private scrollTo(line: number): void {
    const top = (line - 1) * rowHeight;
    const view = this.box.clientHeight;
    if (top < this.box.scrollTop || top + rowHeight > this.box.scrollTop + view)
      this.box.scrollTop = Math.max(0, top - view / 3);
    this.render();
  }

  private render(): void {
    const first = Math.floor(this.box.scrollTop / rowHeight) + 1;
    const last = Math.min(this.lineCount, first + Math.ceil(this.box.clientHeight / rowHeight) + 1);
    const digits = String(this.lineCount).length;
    const parts: HTMLElement[] = [];
    for (let line = first; line <= last; line++) {
      const row = document.createElement('div');
      row.className = 'row' + (line === this.marked ? ' refused' : '') + (line === this.selected ? ' selected' : '');
      row.dataset.line = String(line);
      row.style.top = `${(line - 1) * rowHeight}px`;
      const number = document.createElement('span');
      number.className = 'n';
      number.textContent = String(line).padStart(digits);
      const text = document.createElement('span');
      text.textContent = this.doc.text(line);
      const marks = this.decorate?.(line);
      if (marks) {
        row.classList.add(marks.kind);
        const note = document.createElement('span');
        note.className = 'note';
        note.textContent = marks.note;
        row.append(number, note, text);
      } else {
        row.append(number, text);
      }
      parts.push(row);
    }
    this.rows.replaceChildren(...parts);
  }
}
