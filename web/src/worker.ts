// The conversion worker: runs the WebAssembly module off the page's thread,
// so that the page answers while a large program converts.  Cancel ends
// the worker itself; the page starts a new one.
import createModule, { type KestrowModule } from '@kestrow-wasm/kestrow-web.mjs';
import wasmUrl from '@kestrow-wasm/kestrow-web.wasm?url';
import { deepestOf, drawBuffers, transferables } from './drawing';
import { addedLines, type AddedLines } from './added';
import { passModel, type PassModel } from './passes';
import { lineFeeds, rapidPerMinute, segmentTimes } from './timing';
import type { FromWorker, PathData, PathInfo, Report, StockData, StockInfo, ToWorker } from './protocol';

declare const self: DedicatedWorkerGlobalScope;

function post(message: FromWorker, transfer: Transferable[] = []): void {
  self.postMessage(message, transfer);
}

// The module's bytes are inlined in the page as a data URL: decoded here,
// never fetched.
function wasmBytes(): Uint8Array {
  const base64 = wasmUrl.slice(wasmUrl.indexOf(',') + 1);
  const text = atob(base64);
  const bytes = new Uint8Array(text.length);
  for (let i = 0; i < text.length; i++) bytes[i] = text.charCodeAt(i);
  return bytes;
}

let progress: (fraction: number) => void = () => {};
const modulePromise: Promise<KestrowModule> = createModule({
  wasmBinary: wasmBytes(),
  onProgress: (fraction) => progress(fraction),
  print: (text) => console.log(text),
  printErr: (text) => console.warn(text),
});

const encoder = new TextEncoder();

// Copies bytes into the module's memory; the caller frees the pointer.
function copyIn(m: KestrowModule, bytes: Uint8Array): number {
  const ptr = m._malloc(Math.max(1, bytes.length));
  m.HEAPU8.set(bytes, ptr);
  return ptr;
}

function readPath(m: KestrowModule, source: Uint8Array): PathData {
  const ptr = copyIn(m, source);
  let n: number;
  try {
    n = m._KwToolpath(ptr, source.length);
  } finally {
    m._free(ptr);
  }
  const info = JSON.parse(m.UTF8ToString(m._KwPathInfo())) as PathInfo;
  const points = new Float32Array(m.HEAPF32.buffer, m._KwPathPoints(), n * 6).slice();
  const lines = new Uint32Array(m.HEAPU32.buffer, m._KwPathLines(), n).slice();
  const kinds = new Uint8Array(m.HEAPU8.buffer, m._KwPathKinds(), n).slice();
  m._KwReleasePath();
  const path: PathData = { points, lines, kinds, info };
  const { times, feedMinutes } = segmentTimes(path, lineFeeds(source), info.inch ? rapidPerMinute.in : rapidPerMinute.mm);
  path.times = times;
  path.feedMinutes = feedMinutes;
  return path;
}

async function convert(message: Extract<ToWorker, { type: 'convert' }>): Promise<void> {
  const m = await modulePromise;
  const { id } = message;
  const source = new Uint8Array(message.source);
  const phase = (name: string, from: number, to: number) => {
    progress = (f) => post({ type: 'progress', id, phase: name, fraction: from + (to - from) * f });
    progress(0);
  };

  let sourcePath: PathData | null = null;
  if (message.preview) {
    phase('Reading the source', 0, 0.4);
    sourcePath = readPath(m, source);
  }

  phase('Converting', message.preview ? 0.4 : 0, message.preview ? 0.6 : 1);
  const step = encoder.encode(message.step);
  const sourcePtr = copyIn(m, source);
  const stepPtr = copyIn(m, step);
  const cutter = encoder.encode(message.cutter);
  const cutterPtr = copyIn(m, cutter);
  const started = performance.now();
  let status: number;
  try {
    status = m._KwConvert(sourcePtr, source.length, stepPtr, step.length, message.rules, cutterPtr, cutter.length);
  } finally {
    m._free(sourcePtr);
    m._free(stepPtr);
    m._free(cutterPtr);
  }
  const convertMs = performance.now() - started;
  const report = JSON.parse(m.UTF8ToString(m._KwReport())) as Report;
  let output: ArrayBuffer | null = null;
  if (status === 0) {
    const bytes = new Uint8Array(m._KwOutputSize());
    let at = 0;
    for (let i = 0, n = m._KwOutputPieces(); i < n; i++) {
      const size = m._KwOutputPieceSize(i);
      bytes.set(m.HEAPU8.subarray(m._KwOutputPiece(i), m._KwOutputPiece(i) + size), at);
      at += size;
    }
    output = bytes.buffer;
  }
  m._KwReleaseOutput();

  // An output far larger than its source (many passes) is read for the
  // preview only while its toolpath fits a tab's memory.
  let converted: PathData | null = null;
  if (output && message.preview && output.byteLength <= 256 << 20) {
    phase('Reading the output', 0.6, 1);
    converted = readPath(m, new Uint8Array(output));
  }
  progress = () => {};
  const deepest = deepestOf([sourcePath, converted]);
  const transfer: Transferable[] = [];
  if (output) transfer.push(output);
  for (const p of [sourcePath, converted]) {
    if (!p) continue;
    p.draw = drawBuffers(p, deepest, message.light);
    transfer.push(p.points.buffer, p.lines.buffer, p.kinds.buffer, ...transferables(p.draw));
    if (p.times) transfer.push(p.times.buffer);
  }
  // Which pass every move of the output is, found here off the page's thread.
  let passes: PassModel | null = null;
  if (sourcePath && converted) {
    passes = passModel(sourcePath, converted);
    transfer.push(passes.passOf.buffer, passes.cutOf.buffer, passes.sourceCutOf.buffer, passes.passCut.buffer,
      passes.passInCut.buffer, passes.sourceAlong.buffer);
  }
  // Which of the output's lines the passes added.
  let added: AddedLines | null = null;
  if (output && converted) {
    added = addedLines(source, new Uint8Array(output));
    transfer.push(added.sourceLine.buffer);
  }
  post({ type: 'result', id, report, output, source: sourcePath, converted, passes, added, convertMs }, transfer);
}

// The height maps of the material after the source and after the output.
async function stockPicture(message: Extract<ToWorker, { type: 'stock' }>): Promise<void> {
  const m = await modulePromise;
  const source = new Uint8Array(message.source), output = new Uint8Array(message.output);
  const cutter = encoder.encode(message.cutter);
  const ptrs = [copyIn(m, source), copyIn(m, output), copyIn(m, cutter)];
  try {
    m._KwStock(ptrs[0], source.length, ptrs[1], output.length, ptrs[2], cutter.length);
  } finally {
    for (const p of ptrs) m._free(p);
  }
  const info = JSON.parse(m.UTF8ToString(m._KwStockInfo())) as StockInfo;
  const n = info.error ? 0 : info.width * info.height;
  const stock: StockData = {
    info,
    source: new Float32Array(m.HEAPF32.buffer, m._KwStockSource(), n).slice(),
    output: new Float32Array(m.HEAPF32.buffer, m._KwStockOutput(), n).slice(),
  };
  m._KwReleaseStock();
  post({ type: 'stock', id: message.id, stock }, [stock.source.buffer, stock.output.buffer]);
}

self.onmessage = async (event: MessageEvent<ToWorker>) => {
  const message = event.data;
  try {
    if (message.type === 'step') {
      const m = await modulePromise;
      const text = encoder.encode(message.step);
      const ptr = copyIn(m, text);
      const value = m._KwMaxStep(ptr, text.length);
      m._free(ptr);
      post({ type: 'step', id: message.id, value });
    } else if (message.type === 'stock') {
      await stockPicture(message);
    } else {
      await convert(message);
    }
  } catch (error) {
    post({ type: 'failure', id: message.id, message: error instanceof Error ? error.message : String(error) });
  }
};

modulePromise.then(
  () => post({ type: 'ready' }),
  (error) => post({ type: 'failure', id: 0, message: String(error) }),
);
