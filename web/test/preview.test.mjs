// The preview draws under Chromium's software WebGL: passes in more than
// one colour, a pass slider, moves that name their line; and the picture
// of the page for the README.
import assert from 'node:assert/strict';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { convertLoaded, launch, openPage, pick, repo } from './browser.mjs';

let close, browser;
before(async () => ({ browser, close } = await launch()));
after(async () => close?.());

// Distinct hues (in 30° steps) among the strongly coloured pixels of the
// 3D view, and how many pixels differ from its background.
async function colours(page) {
  return page.evaluate(() => {
    const gl = document.querySelector('#canvasBox canvas');
    const c = document.createElement('canvas');
    c.width = gl.width;
    c.height = gl.height;
    const g = c.getContext('2d');
    g.drawImage(gl, 0, 0);
    const data = g.getImageData(0, 0, c.width, c.height).data;
    const hues = new Set();
    let drawn = 0;
    const [br, bg, bb] = [data[0], data[1], data[2]];
    for (let i = 0; i < data.length; i += 4) {
      const r = data[i] / 255, gr = data[i + 1] / 255, b = data[i + 2] / 255;
      if (Math.abs(data[i] - br) + Math.abs(data[i + 1] - bg) + Math.abs(data[i + 2] - bb) > 30) drawn++;
      const max = Math.max(r, gr, b), min = Math.min(r, gr, b);
      if (max - min < 0.5) continue;
      let h = max === r ? (gr - b) / (max - min) : max === gr ? 2 + (b - r) / (max - min) : 4 + (r - gr) / (max - min);
      h = (h * 60 + 360) % 360;
      hues.add(Math.floor(h / 30));
    }
    return { hues: hues.size, drawn };
  });
}

async function frames(page, n = 3) {
  for (let i = 0; i < n; i++) await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => r())));
}

test('the passes draw in their colours; the slider shows one level at a time; a move names its line', async () => {
  const { page, errors } = await openPage(browser);
  await pick(page, join(repo, 'examples/pocket.txt'));
  await convertLoaded(page, '0.5');
  await frames(page);
  const { hues, drawn } = await colours(page);
  assert.ok(drawn > 2000, `${drawn} pixels drawn`);
  assert.ok(hues > 1, `${hues} pass colours`);

  const all = await page.evaluate(() => window.kestrow.preview.drawnSegments());
  const levels = await page.$eval('#pass', (s) => Number(s.max));
  assert.ok(levels >= 3, `${levels} pass levels`);
  // Each level alone: its moves are at that level or between it and the
  // one above, none deeper, none shallower.
  const levelZ = await page.evaluate(() => window.kestrow.preview.passLevels);
  let sum = 0;
  for (let k = 1; k <= levels; k++) {
    await page.$eval('#pass', (s, v) => { s.value = String(v); s.dispatchEvent(new Event('input')); }, k);
    const n = await page.evaluate(() => window.kestrow.preview.drawnSegments());
    const { lowest, highest } = await page.evaluate(() => window.kestrow.preview.drawnDepths());
    assert.ok(n > 0, `level ${k}: ${n} segments`);
    assert.ok(Math.abs(lowest - levelZ[k - 1]) < 1e-3, `level ${k}: lowest ${lowest}, not ${levelZ[k - 1]}`);
    assert.ok(highest < (k > 1 ? levelZ[k - 2] : 0), `level ${k}: a move at ${highest} from a shallower level`);
    assert.match(await page.$eval('#passText', (e) => e.textContent), new RegExp(`^${k} of ${levels}: Z${levelZ[k - 1]}`));
    sum += n;
  }
  assert.ok(sum < all, `${sum} of ${all} segments in the levels`);
  await frames(page);
  assert.ok((await colours(page)).drawn > 100, 'a level alone is drawn');
  await page.$eval('#pass', (s) => { s.value = '0'; s.dispatchEvent(new Event('input')); });

  // The depth plot follows the programs shown.
  for (const [show, plotted] of [['both', ['source', 'output']], ['source', ['source']], ['output', ['output']]]) {
    await page.click(`[data-show="${show}"]`);
    assert.deepEqual(await page.evaluate(() => window.kestrow.profile.plotted), plotted, show);
  }

  // The middle of the longest feed move of the output, hovered and clicked.
  const target = await page.evaluate(() => {
    const p = window.kestrow.result().converted;
    let best = 0, length = 0;
    for (let s = 0; s < p.kinds.length; s++) {
      const l = Math.hypot(p.points[6 * s + 3] - p.points[6 * s], p.points[6 * s + 4] - p.points[6 * s + 1]);
      if (p.kinds[s] === 1 && l > length) [best, length] = [s, l];
    }
    return { line: p.lines[best], ...window.kestrow.preview.screenPoint('output', best) };
  });
  await page.mouse.move(target.x, target.y);
  await page.waitForFunction(() => !document.querySelector('#hover').hidden);
  assert.match(await page.$eval('#hover', (e) => e.textContent), new RegExp(`^Output line ${target.line}: G`));
  await page.mouse.click(target.x, target.y);
  await page.waitForSelector('.row.selected');
  assert.equal(await page.$eval('.row.selected', (r) => Number(r.dataset.line)), target.line);
  assert.equal(await page.$eval('#listTitle', (e) => e.textContent), 'Output');
  assert.deepEqual(errors.filter((e) => !e.startsWith('warning')), []);
});

test('the keyboard reaches every control, in order', async () => {
  const { page } = await openPage(browser);
  await pick(page, join(repo, 'examples/pocket.txt'));
  await page.focus('#file');
  const order = [];
  for (let i = 0; i < 6; i++) {
    order.push(await page.evaluate(() => document.activeElement.id || document.activeElement.textContent));
    await page.keyboard.press('Tab');
  }
  // Download waits for a conversion.
  assert.deepEqual(order, ['file', 'maxStep', 'rules', 'convert', 'Source', 'Output']);
  await page.focus('#maxStep');
  await page.keyboard.press('Enter'); // Enter in the box converts
  await page.waitForFunction(() => window.kestrow.result() !== null && !window.kestrow.busy());
  assert.equal(await page.evaluate(() => document.activeElement.id), 'download');
  // The listing walks its lines from the keyboard, each marking its move.
  await page.focus('#list');
  for (let i = 0; i < 11; i++) await page.keyboard.press('ArrowDown');
  assert.equal(await page.$eval('.row.selected', (r) => Number(r.dataset.line)), 11);
});

test('the page at 1280×800 and on a tablet, light and dark: saved as docs/web-preview.png', async () => {
  for (const [name, width, height, scheme] of [
    ['docs/web-preview.png', 1280, 800, 'light'],
    [process.env.KESTROW_SHOTS ? `${process.env.KESTROW_SHOTS}/dark.png` : null, 1280, 800, 'dark'],
    [process.env.KESTROW_SHOTS ? `${process.env.KESTROW_SHOTS}/tablet.png` : null, 820, 1180, 'light'],
  ]) {
    const { page } = await openPage(browser, { colorScheme: scheme });
    await page.setViewport({ width, height });
    await pick(page, join(repo, 'examples/pocket.txt'));
    await convertLoaded(page, '0.5');
    await frames(page);
    const { hues } = await colours(page);
    assert.ok(hues > 1, `${scheme} ${width}×${height}: ${hues} colours`);
    // Nothing spills out of the window.
    const overflow = await page.evaluate(() => document.documentElement.scrollWidth - window.innerWidth);
    assert.ok(overflow <= 0, `${overflow} px too wide at ${width}`);
    if (name) await page.screenshot({ path: name.startsWith('/') ? name : join(repo, name) });
    await page.close();
  }
});

test('a 1-million-line program previews while the page answers', async () => {
  const work = mkdtempSync(join(tmpdir(), 'kestrow-preview-'));
  try {
    const file = join(work, 'lines-1m.nc');
    const parts = ['G21 G90\nG0 Z5\nG0 X0 Y0\nG1 Z-0.5 F300\n'];
    for (let i = 0; i < 1_000_000 - 6; i++) parts.push(`G1 X${(i % 500) / 5} Y${Math.floor(i / 500) % 200 / 2}\n`);
    parts.push('G0 Z5\nM30\n');
    writeFileSync(file, parts.join(''));
    const { page, errors } = await openPage(browser);
    await pick(page, file);
    await page.$eval('#maxStep', (e) => { e.value = '0.1'; e.dispatchEvent(new Event('input')); });
    await page.evaluate(() => {
      window.keys = 0;
      document.addEventListener('keydown', () => window.keys++);
    });
    await page.click('#convert');
    // A key handler runs promptly all the way through, from Convert to
    // the last piece of the preview drawn.
    let slowest = 0, presses = 0, done = false;
    for (let i = 0; i < 3000 && !done; i++) {
      const started = Date.now();
      await page.keyboard.press('Shift');
      presses++;
      done = await page.evaluate(() => window.kestrow.previewMs() >= 0 && !window.kestrow.busy());
      slowest = Math.max(slowest, Date.now() - started);
      await new Promise((r) => setTimeout(r, 30));
    }
    assert.ok(done, 'the preview was drawn');
    // About a second at worst on a busy two-core machine under software
    // WebGL; before the picture was drawn in pieces it stopped for 3 s.
    assert.ok(slowest < 1500, `the page took ${slowest} ms to answer`);
    assert.equal(await page.evaluate(() => window.keys), presses);
    const segments = await page.evaluate(() => window.kestrow.preview.drawnSegments());
    assert.ok(segments > 4_000_000, `${segments} segments drawn`);
    await frames(page);
    assert.ok((await colours(page)).drawn > 2000);
    assert.deepEqual(errors.filter((e) => !e.startsWith('warning')), []);
    await page.close();
  } finally {
    rmSync(work, { recursive: true, force: true });
  }
});
