// The web page against the native kestrow-cli, in one run: the page's
// conversion time (in its worker, bytes to bytes) of a 10 MB and a 100 MB
// program against kestrow-cli's from standard input to /dev/null (bytes to
// bytes too, process start included), as a ratio; kestrow-cli's file to
// file time beside them; the preview's first frame for a 1-million-line
// program, and its Stock picture (the material after the source and after
// the output), with the point's line and with a 3 mm flat cutter.
//
//   bash tools/web.sh && cmake --build --preset default
//   node bench/web-bench.mjs [--sizes 10,100] [--reps 3]
import { spawnSync } from 'node:child_process';
import { closeSync, mkdtempSync, openSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { cliPath, launch, openPage, pick } from '../web/test/browser.mjs';

const args = process.argv.slice(2);
const option = (name, fallback) => {
  const at = args.indexOf(name);
  return at >= 0 ? args[at + 1] : fallback;
};
const sizes = option('--sizes', '10,100').split(',').map(Number);
const reps = Number(option('--reps', '3'));
const step = '0.1';

// Pockets cut in one plunge each, 5 to 20 passes at 0.1 mm, a contour of
// twenty moves around each: the same bytes on every run.
function program(megabytes) {
  const target = megabytes * 1e6;
  const parts = ['G21\r\nG90\r\nM03 S12000\r\nG00 Z5\r\n'];
  let size = parts[0].length;
  for (let k = 0; size < target; k++) {
    const x = (k % 97) * 3, y = Math.floor(k / 97) % 89 * 3, depth = (5 + (k % 16)) / 10;
    let block = `G00 X${x} Y${y}\r\nG00 Z0.5\r\nG01 Z-${depth.toFixed(1)} F100\r\n`;
    for (let i = 1; i <= 20; i++) {
      const a = (i / 20) * 2 * Math.PI;
      block += `G01 X${(x + 1 - Math.cos(a)).toFixed(3)} Y${(y + Math.sin(a)).toFixed(3)} F400\r\n`;
    }
    block += 'G00 Z5\r\n';
    parts.push(block);
    size += block.length;
  }
  parts.push('M05\r\nM30\r\n');
  return parts.join('');
}

function lines(count) {
  const parts = ['G21 G90\nG0 Z5\nG0 X0 Y0\nG1 Z-0.5 F300\n'];
  for (let i = 0; i < count - 6; i++) parts.push(`G1 X${(i % 500) / 5} Y${Math.floor(i / 500) % 200 / 2}\n`);
  parts.push('G0 Z5\nM30\n');
  return parts.join('');
}

const best = (xs) => Math.min(...xs);
const work = mkdtempSync(join(tmpdir(), 'kestrow-web-bench-'));
const { browser, close } = await launch();
try {
  const { page } = await openPage(browser);
  console.log(`Page (Chromium, WebAssembly in a worker) against native kestrow-cli, Max step ${step}, best of ${reps}`);
  console.log('(page: the conversion in the worker, bytes to bytes; its first run grows the module\'s memory, later ones reuse it)');
  console.log('size      source MB  output MB   native s   page s  ratio   page first run s   native file to file s   page with preview s');
  for (const mb of sizes) {
    const file = join(work, `plunging-${mb}.nc`);
    writeFileSync(file, program(mb));
    const native = [], nativeFile = [];
    const timed = (argv, stdio) => {
      const t0 = process.hrtime.bigint();
      const run = spawnSync(cliPath, argv, { stdio });
      if (run.status !== 0) throw new Error(`kestrow-cli ${argv.join(' ')}: ${run.stderr}`);
      return Number(process.hrtime.bigint() - t0) / 1e9;
    };
    for (let r = 0; r < reps; r++) {
      const input = openSync(file, 'r');
      native.push(timed(['-s', step, '-'], [input, 'ignore', 'pipe']));
      closeSync(input);
      nativeFile.push(timed(['-s', step, file], ['ignore', 'ignore', 'pipe']));
    }
    await pick(page, file);
    const inPage = [];
    let outputBytes = 0;
    for (let r = 0; r < reps; r++) {
      const t = await page.evaluate((s) => window.kestrow.timeConversion(s, false), step);
      if (t.status !== 'converted') throw new Error(`page: ${t.status}`);
      inPage.push(t.convertMs / 1000);
      outputBytes = t.outputBytes;
    }
    let withPreview = '-';
    if (mb <= 10) {
      const t = await page.evaluate((s) => window.kestrow.timeConversion(s, true), step);
      withPreview = (t.totalMs / 1000).toFixed(3);
    }
    const written = statSync(file.replace(/\.nc$/, '_KW.ngc')).size;
    if (outputBytes !== written) throw new Error(`page wrote ${outputBytes} bytes, kestrow-cli ${written}`);
    const n = best(native), p = best(inPage);
    console.log(`${String(mb).padEnd(4)} MB  ${(statSync(file).size / 1e6).toFixed(1).padStart(9)}  ${(outputBytes / 1e6).toFixed(1).padStart(9)}  ${n.toFixed(3).padStart(9)}  ${p.toFixed(3).padStart(7)}  ${(p / n).toFixed(2).padStart(5)}   ${inPage[0].toFixed(3).padStart(16)}   ${best(nativeFile).toFixed(3).padStart(20)}   ${withPreview.padStart(19)}`);
    rmSync(file);
    rmSync(file.replace(/\.nc$/, '_KW.ngc'), { force: true });
  }

  // The preview of a 1-million-line program cut 0.5 mm deep, so five
  // passes at 0.1 mm: from the toolpaths' arrival to the first frame
  // drawn, and the whole run from Convert.
  const file = join(work, 'lines-1m.nc');
  writeFileSync(file, lines(1_000_000));
  await pick(page, file);
  const started = Date.now();
  await page.click('#convert');
  await page.waitForFunction(() => !window.kestrow.busy(), { timeout: 300_000 });
  const total = (Date.now() - started) / 1000;
  await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
  const frame = await page.evaluate(() => ({ first: window.kestrow.firstFrameMs, last: window.kestrow.preview.lastFrameMs, segments: window.kestrow.preview.drawnSegments() }));
  console.log(`Preview of 1,000,000 lines (${frame.segments} segments drawn): first frame ${(frame.first / 1000).toFixed(3)} s after the toolpaths arrived, ` +
    `a redraw ${(frame.last / 1000).toFixed(3)} s, Convert to preview ${total.toFixed(2)} s`);

  // Stock: both toolpaths read again and cut into the map in the worker,
  // from the press (or Enter in the cutter box) to the picture painted.
  const drawn = () => page.waitForFunction(() => /cells|No picture/.test(document.querySelector('#stockText').textContent), { timeout: 300_000 });
  let t0 = Date.now();
  await page.click('#stockPicture');
  await drawn();
  const point = { page: (Date.now() - t0) / 1000, ...(await page.evaluate(() => ({ worker: window.kestrow.stockMs, stock: window.kestrow.stock() }))) };
  await page.type('#cutter', 'flat:3');
  t0 = Date.now();
  await page.keyboard.press('Enter');
  await page.waitForFunction(() => window.kestrow.stock()?.info.cutter === 'flat:3', { timeout: 300_000 });
  const flat = { page: (Date.now() - t0) / 1000, ...(await page.evaluate(() => ({ worker: window.kestrow.stockMs, stock: window.kestrow.stock() }))) };
  for (const [what, r] of [['the point', point], ['flat:3', flat]])
    console.log(`Stock picture of 1,000,000 lines with ${what} (${r.stock.info.width} × ${r.stock.info.height} cells, ${r.stock.differing} differing): ` +
      `${(r.worker / 1000).toFixed(2)} s in the worker, ${r.page.toFixed(2)} s to the picture`);
} finally {
  await close();
  rmSync(work, { recursive: true, force: true });
}
