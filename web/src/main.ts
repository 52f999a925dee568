// The page: pick or drop a program, read the Max step as the window does,
// convert in the worker, explain the result, download it, and show it.
import './style.css';
import { Cancelled, Converter, type Conversion } from './converter';
import { LineText, Listing, type Decoration } from './listing';
import { Preview, type Pick, type Shown, type ViewName, type Which } from './preview';
import type { PassModel } from './passes';
import { Playback } from './playback';
import { Profile } from './profile';
import { type Rules, type StockData } from './protocol';
import { rapidPerMinute } from './timing';
import { durationText, stepRefusal, summaryOf } from './summary';
import { cutterText, markedColour, paintStock, stockDifference, stockTolerance, type StockDifference } from './stock';
import { lightScheme } from './depth';

const $ = <T extends HTMLElement>(id: string) => document.getElementById(id) as T;
const fileInput = $<HTMLInputElement>('file');
const fileName = $<HTMLSpanElement>('fileName');
const stepInput = $<HTMLInputElement>('maxStep');
const rulesSelect = $<HTMLSelectElement>('rules');
const cutterInput = $<HTMLInputElement>('cutter');
const cutterHint = $<HTMLSpanElement>('cutterHint');
const convertButton = $<HTMLButtonElement>('convert');
const downloadButton = $<HTMLButtonElement>('download');
const progressBox = $<HTMLDivElement>('progressBox');
const progressBar = $<HTMLProgressElement>('progress');
const progressText = $<HTMLSpanElement>('progressText');
const cancelButton = $<HTMLButtonElement>('cancel');
const summary = $<HTMLDivElement>('summary');
const passSlider = $<HTMLInputElement>('pass');
const passText = $<HTMLSpanElement>('passText');
const allCuts = $<HTMLButtonElement>('allCuts');
const hover = $<HTMLDivElement>('hover');
const empty = $<HTMLDivElement>('empty');
const made = $<HTMLDivElement>('made');
const downloadWhat = $<HTMLSpanElement>('downloadWhat');
const stepHint = $<HTMLSpanElement>('stepHint');
const notice = $<HTMLSpanElement>('notice');
const stepHintText = stepHint.textContent ?? '';
const cutterHintText = cutterHint.textContent ?? '';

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
stepInput.addEventListener('input', () => {
  store(stepKey, stepInput.value);
  stepInput.removeAttribute('aria-invalid');
  stepHint.textContent = stepHintText;
  stepHint.classList.remove('bad');
  showMade();
});
rulesSelect.addEventListener('change', () => {
  store(rulesKey, rulesSelect.value);
  showMade();
});
// The cutter is not remembered: one program's cutter is no other's.
cutterInput.addEventListener('input', () => {
  cutterInput.removeAttribute('aria-invalid');
  cutterHint.textContent = cutterHintText;
  cutterHint.classList.remove('bad');
  showMade();
});

const converter = new Converter();
const listing = new Listing($('list'), $('listSpacer'), $('listRows'));
const preview = new Preview($('canvasBox'));
const profile = new Profile($<HTMLCanvasElement>('profile'));
const playback = new Playback(preview, $<HTMLButtonElement>('play'), $<HTMLInputElement>('scrub'), $('clock'));
const stepButton = $<HTMLButtonElement>('step');

interface Loaded {
  name: string;
  bytes: Uint8Array;
  lines: LineText;
}
let loaded: Loaded | null = null;
let result: Conversion | null = null;
// What the result was made from: the program, the Max step box's text,
// the rules and the cutter box's text.  The output is offered for download
// only while the page still shows these.
interface MadeFrom {
  loaded: Loaded;
  step: string;
  rules: Rules;
  cutter: string;
}
let madeFrom: MadeFrom | null = null;
function asked(): MadeFrom | null {
  return loaded
    ? { loaded, step: stepInput.value.trim(), rules: Number(rulesSelect.value) as Rules, cutter: cutterInput.value.trim() }
    : null;
}
function current(): boolean {
  const now = asked();
  return !!now && !!madeFrom && now.loaded === madeFrom.loaded && now.step === madeFrom.step && now.rules === madeFrom.rules &&
    now.cutter === madeFrom.cutter;
}
let outputLinesMade: LineText | null = null;
// The output's lines, found when first wanted: a large output's take a
// while to find.
function outputLines(): LineText | null {
  if (!outputLinesMade && result?.output) outputLinesMade = new LineText(result.output);
  return outputLinesMade;
}
// The passes told apart, when the toolpaths give the run's own count.
let passes: PassModel | null = null;
let listed: Which = 'source';
// The output listed with what the passes added marked.
let addedShown = false;
const addedButton = $<HTMLButtonElement>('addedButton');
const prevCut = $<HTMLButtonElement>('prevCut');
const nextCut = $<HTMLButtonElement>('nextCut');
// Per output line: its pass among all (0 none), for the added lines; and
// the first added line of each cut, for the jumps.
let linePass: Uint32Array | null = null;
let cutStarts: number[] = [];
let addedPassesFound = false; // found when first shown: a large output's take a while
let busy = false;
let previewStarted = 0;
let shown: Shown = 'output';
// Whether the user asked for the source alone, rather than the page for want of an output.
let shownChosen = false;

// Programs past these sizes convert without a preview: their toolpath
// would not fit the tab's memory.
const previewSourceLimit = 64 << 20;

// The material picture, made when Stock is pressed for the result shown.
let stockShown = false;
let stock: { data: StockData; difference: StockDifference; for: Conversion; cutter: string } | null = null;
let stockRequest = 0;

// The page's state, for its tests and the benchmark.
const state = {
  result: () => result,
  passes: () => passes,
  cutStarts: () => (addedShown ? cutStarts : []),
  // Whether Download saves the output of what the page shows now.
  downloadable: () => !downloadButton.disabled && current(),
  profile,
  playback,
  busy: () => busy,
  firstFrameMs: 0,
  timings: {} as Record<string, number>,
  // From the toolpaths' arrival to every piece of the preview drawn.
  previewMs: () => (preview.complete ? preview.completeAt - previewStarted : -1),
  preview,
  // The material picture shown: what it was drawn with and how many cells differ.
  stock: () => (stock ? { info: stock.data.info, differing: stock.difference.count, largest: stock.difference.largest } : null),
  stockData: () => stock?.data ?? null,
  stockDiffering: () => stock?.difference.differing ?? null,
  stockMs: 0,
  // Two programs' pictures compared, as Stock compares a source with its output.
  async compareStock(source: string, output: string, cutter = '') {
    const data = await converter.stock(new TextEncoder().encode(source), new TextEncoder().encode(output), cutter);
    return { info: data.info, differing: data.info.error ? 0 : stockDifference(data).count };
  },
  // The loaded program converted in the worker, timed: for the benchmark.
  async timeConversion(step: string, withPreview: boolean, cutter = '') {
    if (!loaded) throw new Error('no program loaded');
    const started = performance.now();
    const r = await converter.convert(loaded.bytes, step, 0, cutter, withPreview, () => {});
    return { convertMs: r.convertMs, totalMs: performance.now() - started, outputBytes: r.output?.length ?? 0, status: r.report.status };
  },
};
(window as unknown as { kestrow: typeof state }).kestrow = state;

// "board.txt" gives "board_KW.ngc", as the command line names it.
export function outputName(name: string): string {
  const dot = name.lastIndexOf('.');
  return (dot >= 0 ? name.slice(0, dot) : name) + '_KW.ngc';
}

function rulesText(chosen: Rules, used: string | undefined): string {
  if (chosen === 0) return used ? `auto: ${used}` : 'auto rules';
  return chosen === 1 ? 'line rules' : 'general rules';
}

// Names what the result was made from, and offers the output for download
// only while the file, the Max step, the rules and the cutter are still those: a change
// to any of them withdraws it at once, until Convert makes the new one.
function showMade(): void {
  const r = result, from = madeFrom;
  const fresh = current();
  downloadButton.disabled = busy || !r?.output || !fresh;
  if (!r || !from) {
    made.replaceChildren();
    downloadWhat.textContent = '';
    return;
  }
  const step = r.report.maxStep !== undefined ? String(r.report.maxStep) : from.step || '(empty)';
  const cutter = from.cutter ? `, cutter ${from.cutter}` : '';
  const how = `Max step ${step} mm, ${rulesText(from.rules, r.report.rules)}${cutter}`;
  const first = document.createElement('div');
  first.textContent = r.output
    ? `${outputName(from.loaded.name)}: made from ${from.loaded.name} at ${how}.`
    : `${from.loaded.name} at ${r.report.status === 'step' ? `Max step "${from.step}"` : r.report.status === 'cutter' ? `cutter "${from.cutter}"` : how}: nothing to download.`;
  const parts: HTMLElement[] = [first];
  if (!fresh) {
    const stale = document.createElement('strong');
    stale.className = 'stale';
    stale.textContent = r.output
      ? 'Changed since: the Max step, rules, cutter or file is not what made this output. Press Convert for a new one.'
      : 'Changed since: press Convert to try again.';
    parts.push(stale);
  }
  made.className = fresh ? 'made' : 'made stale';
  made.replaceChildren(...parts);
  downloadWhat.textContent = r.output && fresh
    ? `${outputName(from.loaded.name)} · ${step} mm · ${rulesText(from.rules, r.report.rules)}${from.cutter ? ` · ${from.cutter}` : ''}`
    : '';
}

function setSummary(kind: string, lines: string[], warning?: string): void {
  summary.className = `summary ${kind}`;
  const parts = lines.map((text, i) => {
    const p = document.createElement(i === 0 ? 'strong' : 'div');
    p.textContent = text;
    return p;
  });
  if (warning) {
    const p = document.createElement('p');
    p.className = 'warning';
    p.textContent = warning;
    parts.splice(1, 0, p);
  }
  summary.replaceChildren(...parts);
}

function setBusy(on: boolean): void {
  busy = on;
  progressBox.hidden = !on;
  cancelButton.hidden = !on;
  notice.textContent = '';
  convertButton.disabled = on || !loaded;
  stepInput.disabled = on;
  rulesSelect.disabled = on;
  cutterInput.disabled = on;
  fileInput.disabled = on;
  showMade();
  if (on) {
    progressBar.value = 0;
    progressText.textContent = 'Starting';
    cancelButton.focus();
  }
}

// The bar goes on while the picture is drawn, after the run has ended.
function showDrawing(fraction: number): void {
  if (busy) return;
  progressBox.hidden = fraction >= 1;
  cancelButton.hidden = true;
  progressBar.value = fraction;
  progressText.textContent = `Drawing the preview: ${Math.round(fraction * 100)} %`;
}

function showListing(which: Which, withAdded = false): void {
  const doc = (which === 'output' && outputLines()) || loaded?.lines;
  if (!doc) return;
  if (which === 'output' && !outputLines()) which = 'source';
  listed = which;
  addedShown = withAdded && which === 'output' && !!result?.added;
  if (addedShown && !addedPassesFound) {
    findAddedPasses();
    addedPassesFound = true;
  }
  listing.show(doc, addedShown ? addedDecoration() : null);
  for (const b of document.querySelectorAll<HTMLButtonElement>('[data-list]'))
    b.setAttribute('aria-pressed', String(b.dataset.list === which && !addedShown));
  addedButton.setAttribute('aria-pressed', String(addedShown));
  prevCut.hidden = nextCut.hidden = !addedShown;
  const added = result?.added;
  $('listTitle').textContent = addedShown && added
    ? `Output: ${added.added.toLocaleString('en')} of ${added.outputLines.toLocaleString('en')} lines added`
    : which === 'output' ? 'Output' : 'Source';
  if (which === 'source' && result) {
    const named = result.report.line || Number(/^Line (\d+)/.exec(result.report.error ?? '')?.[1] ?? 0);
    if (named) listing.mark(named);
  }
}

async function load(file: File): Promise<void> {
  if (busy) {
    notice.textContent = `${file.name} was not loaded: a conversion is running. Cancel it first, then drop the file again.`;
    return;
  }
  const bytes = new Uint8Array(await file.arrayBuffer());
  loaded = { name: file.name, bytes, lines: new LineText(bytes) };
  result = null;
  madeFrom = null;
  passes = null;
  addedPassesFound = false;
  outputLinesMade = null;
  fileName.textContent = file.name;
  $('fileLabel').title = file.name;
  showMade();
  convertButton.disabled = false;
  setSummary('', [`${file.name}: ${loaded.bytes.length.toLocaleString('en')} bytes. Press Convert.`]);
  addedButton.disabled = true;
  showListing('source');
  preview.setPaths(null, null);
  profile.set([], []);
  showExtents();
  setPlayback();
  empty.hidden = true;
  if (stockShown) void showStock();
  convertButton.focus();
}

async function convert(): Promise<void> {
  if (!loaded || busy) return;
  const source = loaded;
  const from = asked()!;
  // Where the focus goes back to once the run ends.
  const active = document.activeElement;
  const returnTo = active instanceof HTMLElement && active !== document.body && active !== cancelButton ? active : convertButton;
  result = null;
  madeFrom = null;
  passes = null;
  addedPassesFound = false;
  outputLinesMade = null;
  setBusy(true);
  let focus: HTMLElement = returnTo;
  try {
    const withPreview = source.bytes.length <= previewSourceLimit;
    const r = await converter.convert(source.bytes, stepInput.value, from.rules, from.cutter, withPreview, (phase, f) => {
      progressBar.value = f;
      progressText.textContent = `${phase}: ${Math.round(f * 100)} %`;
    });
    progressText.textContent = 'Drawing the preview';
    // A large program's preview is made in steps, the page answering
    // between them.
    await pageTurn();
    result = r;
    madeFrom = from;
    // Passes told apart only where the toolpaths give the run's own count.
    passes = r.passes && r.passes.passCount === (r.report.passes ?? 0) ? r.passes : null;
    const view = summaryOf(r.report, r.source?.info ?? null, r.converted?.info ?? null);
    if (!withPreview) view.lines.push('Too large to preview here; the conversion is complete.');
    setSummary(view.kind, view.lines, view.warning);
    showMade();
    if (r.report.status === 'step') {
      const why = stepRefusal(stepInput.value);
      stepInput.setAttribute('aria-invalid', 'true');
      stepHint.textContent = `Refused: ${why}. It must be more than 0 and less than 10, with "." as the decimal point.`;
      stepHint.classList.add('bad');
      focus = stepInput;
    } else if (r.report.status === 'cutter') {
      cutterInput.setAttribute('aria-invalid', 'true');
      cutterHint.textContent = `Refused: ${r.report.message}.`;
      cutterHint.classList.add('bad');
      focus = cutterInput;
    } else if (r.output) {
      focus = downloadButton;
    }
    showListing(r.report.status === 'refused' ? 'source' : listed, addedShown);
    showShownButtons();
    await pageTurn();
    previewStarted = performance.now();
    preview.setPaths(r.source, r.converted, passes);
    state.timings.setPaths = performance.now() - previewStarted;
    await pageTurn();
    preview.render();
    state.firstFrameMs = performance.now() - previewStarted;
    await pageTurn();
    const plotted = performance.now();
    plotProfile();
    state.timings.profile = performance.now() - plotted;
    await pageTurn();
    setPassSlider();
    showZScale();
    showLegend();
    showExtents();
    setPlayback();
    addedButton.disabled = !r.added;
    if (addedShown) showListing('output', true);
    if (stockShown) void showStock();
  } catch (error) {
    if (error instanceof Cancelled) setSummary('', ['Cancelled: nothing was converted.']);
    else setSummary('refused', [error instanceof Error ? error.message : String(error)]);
  } finally {
    setBusy(false);
    if (!preview.complete) showDrawing(preview.drawnFraction);
    // Back where the user was; a control gone or disabled hands it on.
    if (focus.isConnected && !(focus as HTMLButtonElement).disabled && !focus.hidden) focus.focus();
    else convertButton.focus();
  }
}

// "Output" and "Both" need an output to show.
function showShownButtons(): void {
  const hasOutput = !!result?.converted;
  if (!hasOutput && shown !== 'source') shown = 'source';
  else if (hasOutput && shown === 'source' && !shownChosen) shown = 'output';
  for (const o of document.querySelectorAll<HTMLButtonElement>('[data-show]')) {
    o.disabled = o.dataset.show !== 'source' && !hasOutput;
    o.setAttribute('aria-pressed', String(o.dataset.show === shown));
  }
  preview.show(shown);
}

// The depth plot follows the programs shown: the output (or the source
// where there is none), the source, or both, the source behind.
function plotProfile(): void {
  const source = result?.source ?? null, output = result?.converted ?? null;
  const paths: { which: Which; path: NonNullable<typeof source>; along?: Float64Array }[] = [];
  const both = shown === 'both' && !!output;
  if (source && (shown !== 'output' || !output)) paths.push({ which: 'source', path: source });
  // Beside the source, the output's passes lie under the source's own cut.
  if (output && shown !== 'source') paths.push({ which: 'output', path: output, along: both && passes ? passes.sourceAlong : undefined });
  profile.set(paths, preview.passLevels, result?.report.inch ? 'in' : 'mm');
}

// Lets the page handle what waits (input, painting) before going on.
function pageTurn(): Promise<void> {
  return new Promise((resolve) => setTimeout(resolve, 0));
}

// The Passes slider steps through as many passes as the summary counts:
// over all cuts, or once a cut's move is picked, over that cut's passes.
let cutScope = 0;             // the cut the slider steps within, from 1; 0 for all
let cutPasses: number[] = []; // that cut's passes, by their number among all

function passCount(): number {
  return result?.converted ? result.report.passes ?? 0 : 0;
}

function setPassSlider(): void {
  setCutScope(0);
}

function setCutScope(cut: number, value = 0): void {
  cutScope = passes && cut <= passes.cuts.length ? cut : 0;
  cutPasses = [];
  if (passes && cutScope) for (let k = 1; k <= passes.passCount; k++) if (passes.passCut[k] === cutScope) cutPasses.push(k);
  const steps = cutScope ? cutPasses.length : passCount();
  passSlider.max = String(steps);
  passSlider.value = String(Math.min(value, steps));
  passSlider.disabled = steps === 0;
  allCuts.hidden = !cutScope;
  preview.setLevel(levelOf(Number(passSlider.value)));
  showPassText();
}

// What the preview shows for the slider at k: the pass, or where the
// passes are not told apart the depth the k-th of the summary's passes
// comes to in proportion.
function levelOf(k: number): number {
  if (k === 0) return 0;
  if (cutScope) return cutPasses[k - 1] ?? 0;
  if (passes) return k;
  const depths = preview.depthSteps.length, n = passCount();
  return depths && n ? Math.max(1, Math.ceil((k * depths) / n)) : 0;
}

function showPassText(): void {
  const k = Number(passSlider.value), n = passCount(), units = result?.report.inch ? 'in' : 'mm';
  if (n === 0) passText.textContent = 'none';
  else if (cutScope && passes) {
    const m = cutPasses.length;
    passText.textContent = k === 0
      ? `cut ${cutScope}: ${m === 1 ? 'its 1 pass' : `all its ${m} passes`} (of ${n})`
      : `cut ${cutScope}: its pass ${k} of ${m} (pass ${cutPasses[k - 1]} of ${n})`;
  } else if (k === 0) passText.textContent = n === 1 ? 'the 1 pass' : `all ${n} passes`;
  else if (passes) {
    const cut = passes.passCut[k], within = passes.passInCut[k];
    passText.textContent = `pass ${k} of ${n}: cut ${cut}, its pass ${within} of ${passes.cuts[cut - 1].passes}`;
  } else {
    const level = levelOf(k);
    const shown = level ? `the moves down to Z ${preview.depthSteps[level - 1]} ${units}` : 'every move';
    passText.textContent = `pass ${k} of ${n}: the drawing cannot tell these passes apart (as a drilling cycle's pecks, within one move); shown: ${shown}`;
  }
}

// A number as the programs write them: up to four decimals.
function num(v: number): string {
  return String(Number(v.toFixed(4)));
}

// The feed in effect at a line: the last F word at or before it.
function feedAt(doc: LineText, line: number): string | null {
  for (let l = line; l >= 1 && l > line - 200_000; l--) {
    const text = doc.text(l).replace(/\([^)]*\)/g, '').replace(/;.*$/, '');
    const f = /F\s*([-+]?(?:\d+\.?\d*|\.\d+))/i.exec(text);
    if (f) return f[1];
  }
  return null;
}

// What the inspector says of a picked move: its line and text, where it
// ends, its cut and pass, its feed.
function describe(pick: Pick): string {
  const doc = pick.which === 'output' ? outputLines() : loaded?.lines;
  const path = pick.which === 'output' ? result?.converted : result?.source;
  const text = doc ? doc.text(pick.line) : '';
  const head = `${pick.which === 'source' ? 'Source' : 'Output'} line ${pick.line}${text ? ': ' + text : ''}`;
  if (!path) return head;
  const units = path.info.inch ? 'in' : 'mm';
  const { last } = preview.moveOf(pick.which, pick.segment);
  const p = path.points;
  const parts = [`X ${num(p[6 * last + 3])} Y ${num(p[6 * last + 4])} Z ${num(p[6 * last + 5])} ${units}`];
  if (passes) {
    const cut = pick.which === 'output' ? passes.cutOf[pick.segment] : passes.sourceCutOf[pick.segment];
    if (cut && pick.which === 'output') {
      const k = passes.passOf[pick.segment];
      parts.push(`cut ${cut}, pass ${passes.passInCut[k]} of ${passes.cuts[cut - 1].passes}`);
    } else if (cut) {
      parts.push(`cut ${cut}, cut in ${passes.cuts[cut - 1].passes} passes`);
    }
  }
  if (path.kinds[pick.segment] === 0) parts.push('rapid');
  else {
    const f = doc ? feedAt(doc, pick.line) : null;
    parts.push(f ? `feed ${f} ${units}/min` : 'feed not set');
  }
  return `${head}\n${parts.join(' · ')}`;
}

function download(): void {
  if (!loaded || !result?.output || !madeFrom || !current()) return;
  const url = URL.createObjectURL(new Blob([result.output as BlobPart], { type: 'application/octet-stream' }));
  const a = document.createElement('a');
  a.href = url;
  a.download = outputName(madeFrom.loaded.name);
  document.body.append(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(url), 60_000);
}

function showPick(pick: Pick | null): void {
  preview.mark(pick);
  if (!pick) return;
  // The slider steps within the cut picked; on the pass shown, if one is.
  const cut = !passes ? 0 : pick.which === 'output' ? passes.cutOf[pick.segment] : passes.sourceCutOf[pick.segment];
  if (passes && cut) {
    const showing = Number(passSlider.value) > 0 && pick.which === 'output';
    setCutScope(cut, showing ? passes.passInCut[passes.passOf[pick.segment]] : 0);
  }
  if (listed !== pick.which && (pick.which === 'source' || result?.output)) showListing(pick.which, addedShown);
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
for (const box of [stepInput, cutterInput]) box.addEventListener('keydown', (event) => {
  if (event.key !== 'Enter') return;
  // Lest the key, once the focus is on Cancel, press that too.
  event.preventDefault();
  void convert();
});
for (const b of document.querySelectorAll<HTMLButtonElement>('[data-show]')) {
  b.addEventListener('click', () => {
    shown = b.dataset.show as Shown;
    shownChosen = shown === 'source';
    preview.show(shown);
    plotProfile();
    setPlayback();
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
  const zooms: Record<string, number> = { '+': 1 / 1.25, '=': 1 / 1.25, '-': 1.25, '_': 1.25, '−': 1.25 };
  const view = views[event.key.toLowerCase()];
  if (view) preview.setView(view);
  else if (zooms[event.key]) preview.zoom(zooms[event.key]);
  else return;
  event.preventDefault();
});
const toggle = (button: HTMLButtonElement, on: (pressed: boolean) => void) => {
  button.addEventListener('click', () => {
    const pressed = button.getAttribute('aria-pressed') !== 'true';
    button.setAttribute('aria-pressed', String(pressed));
    on(pressed);
  });
};
toggle($<HTMLButtonElement>('rapids'), (on) => preview.showRapids(on));
toggle($<HTMLButtonElement>('stock'), (on) => preview.showStock(on));
toggle($<HTMLButtonElement>('stockPicture'), (on) => {
  stockShown = on;
  $('stockBox').hidden = !on;
  if (on) void showStock();
});
// Keys typed in the material picture's controls are theirs, not the 3D
// view's (T, F, S, I, arrows); Escape still cancels a run.
$('stockBox').addEventListener('keydown', (event) => {
  if (event.key !== 'Escape') event.stopPropagation();
});
toggle($<HTMLButtonElement>('legendButton'), (on) => {
  $('legend').hidden = !on;
  showLegend();
});
// The material after the source and after the output, drawn in the worker
// for the result shown with the cutter it was converted with (with none, the
// one the program's comments name).
async function showStock(): Promise<void> {
  const text = $('stockText');
  const r = result, cutter = madeFrom?.cutter ?? '';
  for (const id of ['stockSource', 'stockOutput']) $<HTMLCanvasElement>(id).hidden = true;
  if (!r?.output || !madeFrom) {
    stock = null;
    text.textContent = 'Convert first: the picture sets the material after the output beside the material after the source.';
    return;
  }
  const id = ++stockRequest;
  if (!stock || stock.for !== r || stock.cutter !== cutter) {
    text.textContent = 'Drawing the material…';
    const started = performance.now();
    let data: StockData;
    try {
      data = await converter.stock(madeFrom.loaded.bytes, r.output, cutter);
    } catch (error) {
      if (id === stockRequest) text.textContent = error instanceof Cancelled ? 'Cancelled.' : String(error);
      return;
    }
    if (id !== stockRequest || result !== r) return;
    state.stockMs = performance.now() - started;
    if (data.info.error) {
      stock = null;
      text.textContent = `No picture: ${data.info.error}.`;
      return;
    }
    stock = { data, difference: stockDifference(data), for: r, cutter };
  }
  const light = lightScheme();
  paintStock($<HTMLCanvasElement>('stockSource'), stock.data, 'source', stock.difference, light);
  paintStock($<HTMLCanvasElement>('stockOutput'), stock.data, 'output', stock.difference, light);
  for (const id of ['stockSource', 'stockOutput']) $<HTMLCanvasElement>(id).hidden = false;
  const { info } = stock.data, units = info.inch ? 'in' : 'mm';
  const same = document.createElement('div');
  const count = stock.difference.count;
  if (count === 0) {
    same.textContent = `The two look the same: no cell differs by more than ${Number(stockTolerance(stock.data).toPrecision(2))} ${units} (half a cell) from the other picture around it.`;
  } else {
    same.className = 'differ';
    same.textContent = `${count.toLocaleString('en')} cells differ, by up to ${Number(stock.difference.largest.toPrecision(3))} ${units}: marked in magenta (${markedColour}).`;
  }
  const how = document.createElement('div');
  how.textContent = `${cutterText(stock.data)} ${info.width} × ${info.height} cells of ${Number(info.cell.toPrecision(3))} ${units}, coloured by depth.`;
  text.replaceChildren(same, how);
}

// Each output line the passes added, marked with its cut and pass; each
// other with the source line it is.
function findAddedPasses(): void {
  linePass = null;
  cutStarts = [];
  const added = result?.added, path = result?.converted;
  if (!added) return;
  const n = added.outputLines;
  if (passes && path) {
    linePass = new Uint32Array(n + 2);
    for (let s = 0; s < path.lines.length; s++) if (passes.passOf[s] && !linePass[path.lines[s]]) linePass[path.lines[s]] = passes.passOf[s];
    // A line that moves nothing (a comment, a mode set again) is of the
    // pass of the next line that moves.
    for (let l = n; l >= 1; l--) if (!linePass[l] && !added.sourceLine[l]) linePass[l] = linePass[l + 1];
  }
  // A cut's added lines begin where a run of added lines begins in another
  // cut than the run before.
  let lastCut = -1;
  for (let l = 1; l <= n; l++) {
    if (added.sourceLine[l] || (l > 1 && !added.sourceLine[l - 1])) continue;
    const cut = linePass && passes ? passes.passCut[linePass[l]] ?? 0 : l;
    if (cut !== lastCut) cutStarts.push(l);
    lastCut = cut;
  }
}

function addedDecoration(): Decoration {
  return (line) => {
    const added = result?.added;
    if (!added) return null;
    const from = added.sourceLine[line];
    if (from) return { kind: 'kept', note: `= ${from}` };
    const k = linePass?.[line] ?? 0;
    if (passes && k) return { kind: 'added', note: `+ cut ${passes.passCut[k]} p${passes.passInCut[k]}` };
    return { kind: 'added', note: '+ added' };
  };
}

addedButton.addEventListener('click', () => showListing('output', !addedShown));
function jumpCut(forward: boolean): void {
  const at = listing.selectedLine;
  const target = forward ? cutStarts.find((l) => l > at) : [...cutStarts].reverse().find((l) => l < at);
  if (target) listing.onPick(target);
}
prevCut.addEventListener('click', () => jumpCut(false));
nextCut.addEventListener('click', () => jumpCut(true));

// The playback plays the program shown: the output, or the source alone.
function setPlayback(): void {
  const which: Which = shown === 'source' || !result?.converted ? 'source' : 'output';
  const path = which === 'output' ? result?.converted : result?.source;
  playback.set(path ?? null, which);
  stepButton.disabled = !path;
  const inch = path?.info.inch;
  $('rapidRate').textContent = path ? `(rapids at ${(inch ? rapidPerMinute.in : rapidPerMinute.mm).toLocaleString('en')} ${inch ? 'in' : 'mm'}/min)` : '';
}
stepButton.addEventListener('click', () => playback.step());
$<HTMLSelectElement>('speed').addEventListener('change', (event) => {
  playback.speed = Number((event.target as HTMLSelectElement).value);
});
// The listing follows the tool.
playback.onLine = (which, line) => {
  if (listed !== which && (which === 'source' || result?.output)) showListing(which, addedShown);
  listing.select(line);
};

// The programs' extents and the grid's step, in the program's units; the
// axes from the origin are X red, Y green, Z blue.
function showExtents(): void {
  const e = preview.extents;
  const units = result?.report.inch ? 'in' : 'mm';
  $('extents').textContent = e
    ? `X ${num(e.min.x)} … ${num(e.max.x)}  Y ${num(e.min.y)} … ${num(e.max.y)}  Z ${num(e.min.z)} … ${num(e.max.z)} ${units}` +
      `  grid ${num(preview.gridStep)} ${units}`
    : '';
}

// The depth colours of the passes with their Z, in the program's units.
function showLegend(): void {
  const box = $('legend');
  if (box.hidden) return;
  const units = result?.report.inch ? 'in' : 'mm';
  const rows: HTMLElement[] = [];
  const title = document.createElement('strong');
  title.textContent = `Depth, ${units}`;
  rows.push(title);
  preview.legend().forEach(({ z, colour }, i) => {
    const row = document.createElement('div');
    const swatch = document.createElement('span');
    swatch.className = 'swatch';
    swatch.style.background = colour;
    row.append(swatch, i === 0 ? `Z 0 ${units} and above` : `Z ${z} ${units}`);
    rows.push(row);
  });
  if (rows.length > 1) {
    const row = document.createElement('div');
    const swatch = document.createElement('span');
    swatch.className = 'swatch rapid';
    row.append(swatch, 'rapid move');
    rows.push(row);
  }
  if (rows.length === 1) rows.push(Object.assign(document.createElement('div'), { textContent: 'nothing drawn' }));
  box.replaceChildren(...rows);
}
const zScale = $<HTMLSelectElement>('zScale');
const showZScale = () => {
  $('zScaleText').textContent = zScale.value === 'auto' ? `(×${preview.zScale})` : '';
};
zScale.addEventListener('change', () => {
  preview.setZScale(zScale.value === 'auto' ? 'auto' : Number(zScale.value));
  showZScale();
});
passSlider.addEventListener('input', () => {
  preview.setLevel(levelOf(Number(passSlider.value)));
  showPassText();
});
allCuts.addEventListener('click', () => {
  setCutScope(0);
  passSlider.focus();
});

preview.onHover = (pick, x, y) => {
  if (!pick) {
    hover.hidden = true;
    return;
  }
  hover.textContent = describe(pick);
  hover.style.left = `${x + 14}px`;
  hover.style.top = `${y + 10}px`;
  hover.hidden = false;
};
preview.onPick = (pick, x, y) => {
  showPick(pick);
  // A tap has no hover: the label shows where it picked.
  if (x !== undefined && y !== undefined) preview.onHover(pick, x, y);
};
listing.onPick = (line) => {
  const segment = preview.segmentOf(listed, line);
  listing.select(line);
  preview.mark(segment >= 0 ? { which: listed, line, segment } : null);
  // Picking a line moves the tool there.
  if (segment >= 0) playback.seekSegment(listed, segment);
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
preview.onDrawn = showDrawing;
