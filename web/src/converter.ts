// The page's side of the conversion worker: one request at a time, with
// progress; Cancel ends the worker and starts a fresh one.
import ConversionWorker from './worker.ts?worker&inline';
import { lightScheme } from './depth';
import type { AddedLines } from './added';
import type { PassModel } from './passes';
import type { FromWorker, PathData, Report, Rules, StockData, ToWorker } from './protocol';

export interface Conversion {
  report: Report;
  output: Uint8Array | null;
  source: PathData | null;
  converted: PathData | null;
  passes: PassModel | null; // which pass each move of the output is, as far as told apart
  added: AddedLines | null; // which of the output's lines the passes added
  convertMs: number;
}

export class Cancelled extends Error {
  constructor() {
    super('Cancelled');
  }
}

type Pending = {
  resolve: (value: FromWorker) => void;
  reject: (error: Error) => void;
  onProgress?: (phase: string, fraction: number) => void;
};

export class Converter {
  private worker!: Worker;
  private nextId = 1;
  private pending = new Map<number, Pending>();
  onError: (message: string) => void = () => {};

  constructor() {
    this.start();
  }

  private start(): void {
    this.worker = new ConversionWorker();
    this.worker.onmessage = (event: MessageEvent<FromWorker>) => this.receive(event.data);
    this.worker.onerror = (event) => {
      event.preventDefault();
      this.failAll(new Error(event.message || 'The conversion worker stopped.'));
    };
  }

  private receive(message: FromWorker): void {
    if (message.type === 'ready') return;
    const pending = this.pending.get(message.id);
    if (!pending) {
      if (message.type === 'failure') this.onError(message.message);
      return;
    }
    if (message.type === 'progress') {
      pending.onProgress?.(message.phase, message.fraction);
      return;
    }
    this.pending.delete(message.id);
    if (message.type === 'failure') pending.reject(new Error(message.message));
    else pending.resolve(message);
  }

  private failAll(error: Error): void {
    for (const p of this.pending.values()) p.reject(error);
    this.pending.clear();
  }

  private request(message: ToWorker, transfer: Transferable[], pending: Omit<Pending, 'resolve' | 'reject'> = {}) {
    return new Promise<FromWorker>((resolve, reject) => {
      this.pending.set(message.id, { resolve, reject, ...pending });
      this.worker.postMessage(message, transfer);
    });
  }

  // The Max step as the window reads its box, or -1 when refused.
  async maxStep(step: string): Promise<number> {
    const answer = await this.request({ type: 'step', id: this.nextId++, step }, []);
    return answer.type === 'step' ? answer.value : -1;
  }

  async convert(
    source: Uint8Array,
    step: string,
    rules: Rules,
    cutter: string,
    preview: boolean,
    onProgress: (phase: string, fraction: number) => void,
  ): Promise<Conversion> {
    const copy = source.slice().buffer; // the page keeps its own bytes for the listing
    const answer = await this.request(
      { type: 'convert', id: this.nextId++, source: copy, step, rules, cutter, preview, light: lightScheme() },
      [copy],
      { onProgress },
    );
    if (answer.type !== 'result') throw new Error('Unexpected answer from the worker');
    return {
      report: answer.report,
      output: answer.output ? new Uint8Array(answer.output) : null,
      source: answer.source,
      converted: answer.converted,
      passes: answer.passes,
      added: answer.added,
      convertMs: answer.convertMs,
    };
  }

  // The picture of the material after the source and after the output,
  // drawn with the cutter's text (empty: the one the program names).
  async stock(source: Uint8Array, output: Uint8Array, cutter: string): Promise<StockData> {
    const a = source.slice().buffer, b = output.slice().buffer;
    const answer = await this.request({ type: 'stock', id: this.nextId++, source: a, output: b, cutter }, [a, b]);
    if (answer.type !== 'stock') throw new Error('Unexpected answer from the worker');
    return answer.stock;
  }

  // Stops whatever runs now: its promise fails with Cancelled.
  cancel(): void {
    this.worker.terminate();
    this.failAll(new Cancelled());
    this.start();
  }
}
