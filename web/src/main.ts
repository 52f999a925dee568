// The page: pick or drop a program, read the Max step as the window does,
// convert in the worker, explain the result, download it, and show it.
import './style.css';
import { Cancelled, Converter, type Conversion } from './converter';
import { LineText, Listing } from './listing';
import { Preview, type Pick, type Shown, type ViewName, type Which } from './preview';
import { Profile } from './profile';
import type { Rules } from './protocol';
import { summaryOf } from './summary';

const $ = <T extends HTMLElement>(id: string) => document.getElementById(id) as T;
const fileInput = $<HTMLInputElement>('file');
const fileName = $<HTMLSpanElement>('fileName');
const stepInput = $<HTMLInputElement>('maxStep');
const rulesSelect = $<HTMLSelectElement>('rules');
const convertButton = $<HTMLButtonElement>('convert');
const downloadButton = $<HTMLButtonElement>('download');
const progressBox = $<HTMLDivElement>('progressBox');
const progressBar = $<HTMLProgressElement>('progress');
const progressText = $<HTMLSpanElement>('progressText');
const cancelButton = $<HTMLButtonElement>('cancel');
const summary = $<HTMLDivElement>('summary');
const passSlider = $<HTMLInputElement>('pass');
const passText = $<HTMLSpanElement>('passText');
const hover = $<HTMLDivElement>('hover');
const empty = $<HTMLDivElement>('empty');

const stepKey = 'kestrow.maxStep';
const rulesKey = 'kestrow.rules';
function stored(key: string): string | null {
  try {
    return localStorage.getItem(key);
  } catch {
    return null; // storage may be off for pages opened from disk
  }
}
function store(key: string, value: string): void {
  try {
    localStorage.setItem(key, value);
  } catch {
    /* nothing to remember it in */
  }
}
stepInput.value = stored(stepKey) ?? '0.1';
rulesSelect.value = stored(rulesKey) ?? '0';
stepInput.addEventListener('input', () => store(stepKey, stepInput.value));
rulesSelect.addEventListener('change', () => store(rulesKey, rulesSelect.value));

const converter = new Converter();
const listing = new Listing($('list'), $('listSpacer'), $('listRows'));
const preview = new Preview($('canvasBox'));
const profile = new Profile($<HTMLCanvasElement>('profile'));

interface Loaded {
  name: string;
  bytes: Uint8Array;
  lines: LineText;
}
let loaded: Loaded | null = null;
let result: Conversion | null = null;
let outputLinesMade: LineText | null = null;
// The output's lines, found when first wanted: a large output's take a
// while to find.
function outputLines(): LineText | null {
  if (!outputLinesMade && result?.output) outputLinesMade = new LineText(result.output);
  return outputLinesMade;
}
let listed: Which = 'source';
let busy = false;
let previewStarted = 0;
let shown: Shown = 'output';

// Programs past these sizes convert without a preview: their toolpath
// would not fit the tab's memory.
const previewSourceLimit = 64 << 20;

// The page's state, for its tests and the benchmark.
const state = {
  result: () => result,
  profile,
  busy: () => busy,
  firstFrameMs: 0,
  // From the toolpaths' arrival to every piece of the preview drawn.
  previewMs: () => (preview.complete ? preview.completeAt - previewStarted : -1),
  preview,
  // The loaded program converted in the worker, timed: for the benchmark.
  async timeConversion(step: string, withPreview: boolean) {
    if (!loaded) throw new Error('no program loaded');
    const started = performance.now();
    const r = await converter.convert(loaded.bytes, step, 0, withPreview, () => {});
    return { convertMs: r.convertMs, totalMs: performance.now() - started, outputBytes: r.output?.length ?? 0, status: r.report.status };
  },
};
(window as unknown as { kestrow: typeof state }).kestrow = state;

// "board.txt" gives "board_KW.ngc", as the command line names it.
export function outputName(name: string): string {
  const dot = name.lastIndexOf('.');
  return (dot >= 0 ? name.slice(0, dot) : name) + '_KW.ngc';
}

function setSummary(kind: string, lines: string[]): void {
  summary.className = `summary ${kind}`;
  summary.replaceChildren(
    ...lines.map((text, i) => {
      const p = document.createElement(i === 0 ? 'strong' : 'div');
      p.textContent = text;
      return p;
    }),
  );
}

function setBusy(on: boolean): void {
  busy = on;
  progressBox.hidden = !on;
  convertButton.disabled = on || !loaded;
  stepInput.disabled = on;
  fileInput.disabled = on;
  if (on) {
    progressBar.value = 0;
    progressText.textContent = 'Starting';
    cancelButton.focus();
  }
}

function showListing(which: Which): void {
  const doc = (which === 'output' && outputLines()) || loaded?.lines;
  if (!doc) return;
  if (which === 'output' && !outputLines()) which = 'source';
  listed = which;
  listing.show(doc);
  for (const b of document.querySelectorAll<HTMLButtonElement>('[data-list]'))
    b.setAttribute('aria-pressed', String(b.dataset.list === which));
  $('listTitle').textContent = which === 'output' ? 'Output' : 'Source';
  if (which === 'source' && result) {
    const named = result.report.line || Number(/^Line (\d+)/.exec(result.report.error ?? '')?.[1] ?? 0);
    if (named) listing.mark(named);
  }
}

async function load(file: File): Promise<void> {
  if (busy) return;
  const bytes = new Uint8Array(await file.arrayBuffer());
  loaded = { name: file.name, bytes, lines: new LineText(bytes) };
  result = null;
  outputLinesMade = null;
  fileName.textContent = file.name;
  downloadButton.disabled = true;
  convertButton.disabled = false;
  setSummary('', [`${file.name}: ${loaded.bytes.length.toLocaleString('en')} bytes. Press Convert.`]);
  showListing('source');
  preview.setPaths(null, null);
  profile.set([], []);
  empty.hidden = true;
  convertButton.focus();
}

async function convert(): Promise<void> {
  if (!loaded || busy) return;
  const source = loaded;
  setBusy(true);
  downloadButton.disabled = true;
  result = null;
  outputLinesMade = null;
  try {
    const withPreview = source.bytes.length <= previewSourceLimit;
    const r = await converter.convert(source.bytes, stepInput.value, Number(rulesSelect.value) as Rules, withPreview, (phase, f) => {
      progressBar.value = f;
      progressText.textContent = `${phase}: ${Math.round(f * 100)} %`;
    });
    // A large program's preview is made in steps, the page answering
    // between them.
    await pageTurn();
    result = r;
    const view = summaryOf(r.report, r.source?.info ?? null, r.converted?.info ?? null);
    if (!withPreview) view.lines.push('Too large to preview here; the conversion is complete.');
    setSummary(view.kind, view.lines);
    downloadButton.disabled = !r.output;
    showListing(r.report.status === 'refused' ? 'source' : listed);
    await pageTurn();
    previewStarted = performance.now();
    preview.setPaths(r.source, r.converted);
    await pageTurn();
    preview.render();
    state.firstFrameMs = performance.now() - previewStarted;
    await pageTurn();
    plotProfile();
    setPassSlider();
    showZScale();
    if (r.report.status === 'step') stepInput.focus();
    else if (r.output) downloadButton.focus();
  } catch (error) {
    if (error instanceof Cancelled) setSummary('', ['Cancelled: nothing was converted.']);
    else setSummary('refused', [error instanceof Error ? error.message : String(error)]);
  } finally {
    setBusy(false);
    if (result?.output) downloadButton.disabled = false;
  }
}

// The depth plot follows the programs shown: the output (or the source
// where there is none), the source, or both, the source behind.
function plotProfile(): void {
  const source = result?.source ?? null, output = result?.converted ?? null;
  const paths: { which: Which; path: NonNullable<typeof source> }[] = [];
  if (source && (shown !== 'output' || !output)) paths.push({ which: 'source', path: source });
  if (output && shown !== 'source') paths.push({ which: 'output', path: output });
  profile.set(paths, preview.passLevels);
}

// Lets the page handle what waits (input, painting) before going on.
function pageTurn(): Promise<void> {
  return new Promise((resolve) => setTimeout(resolve, 0));
}

function setPassSlider(): void {
  const levels = preview.passLevels;
  passSlider.max = String(levels.length);
  passSlider.value = '0';
  passSlider.disabled = levels.length === 0;
  passText.textContent = levels.length ? `all ${levels.length}` : 'none';
}

function download(): void {
  if (!loaded || !result?.output) return;
  const url = URL.createObjectURL(new Blob([result.output as BlobPart], { type: 'application/octet-stream' }));
  const a = document.createElement('a');
  a.href = url;
  a.download = outputName(loaded.name);
  document.body.append(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(url), 60_000);
}

function showPick(pick: Pick | null): void {
  preview.mark(pick);
  if (!pick) return;
  if (listed !== pick.which && (pick.which === 'source' || result?.output)) showListing(pick.which);
  listing.select(pick.line);
}

fileInput.addEventListener('change', () => {
  const file = fileInput.files?.[0];
  if (file) void load(file);
});
convertButton.addEventListener('click', () => void convert());
downloadButton.addEventListener('click', download);
cancelButton.addEventListener('click', () => converter.cancel());
document.addEventListener('keydown', (event) => {
  if (event.key === 'Escape' && busy) converter.cancel();
});
stepInput.addEventListener('keydown', (event) => {
  if (event.key !== 'Enter') return;
  // Lest the key, once the focus is on Cancel, press that too.
  event.preventDefault();
  void convert();
});
for (const b of document.querySelectorAll<HTMLButtonElement>('[data-show]')) {
  b.addEventListener('click', () => {
    shown = b.dataset.show as Shown;
    preview.show(shown);
    plotProfile();
    for (const o of document.querySelectorAll<HTMLButtonElement>('[data-show]'))
      o.setAttribute('aria-pressed', String(o === b));
  });
}
for (const b of document.querySelectorAll<HTMLButtonElement>('[data-view]'))
  b.addEventListener('click', () => preview.setView(b.dataset.view as ViewName));
for (const b of document.querySelectorAll<HTMLButtonElement>('[data-list]'))
  b.addEventListener('click', () => showListing(b.dataset.list as Which));
$('canvasBox').addEventListener('keydown', (event) => {
  const views: Record<string, ViewName> = { t: 'top', f: 'front', s: 'side', i: 'iso', '0': 'fit' };
  const view = views[event.key.toLowerCase()];
  if (view) preview.setView(view);
});
const zScale = $<HTMLSelectElement>('zScale');
const showZScale = () => {
  $('zScaleText').textContent = zScale.value === 'auto' ? `(${preview.zScale})` : '';
};
zScale.addEventListener('change', () => {
  preview.setZScale(zScale.value === 'auto' ? 'auto' : Number(zScale.value));
  showZScale();
});
passSlider.addEventListener('input', () => {
  const k = Number(passSlider.value);
  preview.setLevel(k);
  const levels = preview.passLevels;
  passText.textContent = k === 0 ? `all ${levels.length}` : `${k} of ${levels.length}: Z${levels[k - 1]}`;
});

preview.onHover = (pick, x, y) => {
  if (!pick) {
    hover.hidden = true;
    return;
  }
  const doc = pick.which === 'output' ? outputLines() : loaded?.lines;
  const text = doc ? doc.text(pick.line) : '';
  hover.textContent = `${pick.which === 'source' ? 'Source' : 'Output'} line ${pick.line}${text ? ': ' + text : ''}`;
  hover.style.left = `${x + 14}px`;
  hover.style.top = `${y + 10}px`;
  hover.hidden = false;
};
preview.onPick = showPick;
listing.onPick = (line) => {
  const segment = preview.segmentOf(listed, line);
  listing.select(line);
  preview.mark(segment >= 0 ? { which: listed, line, segment } : null);
};
profile.onPick = (which, segment) => {
  const path = which === 'output' ? result?.converted : result?.source;
  if (!path) return;
  showPick({ which, segment, line: path.lines[segment] });
};

// Drop a program anywhere on the page.
document.addEventListener('dragover', (event) => {
  event.preventDefault();
  document.body.classList.add('dropping');
});
document.addEventListener('dragleave', () => document.body.classList.remove('dropping'));
document.addEventListener('drop', (event) => {
  event.preventDefault();
  document.body.classList.remove('dropping');
  const file = event.dataTransfer?.files?.[0];
  if (file) void load(file);
});
converter.onError = (message) => setSummary('refused', [message]);
