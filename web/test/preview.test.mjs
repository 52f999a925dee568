// The preview draws under Chromium's software WebGL: passes in more than
// one colour, a pass slider, moves that name their line; and the picture
// of the page for the README.
import assert from 'node:assert/strict';
import { mkdtempSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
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

test('the passes draw in their colours; the slider steps by pass as the summary counts them; the inspector picks the deeper pass', async () => {
  const { page, errors } = await openPage(browser);
  await pick(page, join(repo, 'examples/pocket.txt'));
  const summary = await convertLoaded(page, '0.5');
  await frames(page);
  const { hues, drawn } = await colours(page);
  assert.ok(drawn > 2000, `${drawn} pixels drawn`);
  assert.ok(hues > 1, `${hues} pass colours`);

  // As many steps as the summary's passes; each pass alone is one cut's
  // pass, at its own depth, deeper than the one before it in its cut.
  const passes = Number(/(\d+) passes/.exec(summary.text)[1]);
  assert.equal(await page.$eval('#pass', (s) => Number(s.max)), passes);
  assert.equal(await page.$eval('#passText', (e) => e.textContent), `all ${passes} passes`);
  const all = await page.evaluate(() => window.kestrow.preview.drawnSegments());
  let sum = 0, lastCut = 0, lastLowest = 0;
  for (let k = 1; k <= passes; k++) {
    await page.$eval('#pass', (s, v) => { s.value = String(v); s.dispatchEvent(new Event('input')); }, k);
    const n = await page.evaluate(() => window.kestrow.preview.drawnSegments());
    const { lowest } = await page.evaluate(() => window.kestrow.preview.drawnDepths());
    const text = await page.$eval('#passText', (e) => e.textContent);
    const [, cut, within, of] = /^pass \d+ of \d+: cut (\d+), its pass (\d+) of (\d+)$/.exec(text).map(Number);
    assert.ok(n > 0, `pass ${k}: ${n} segments`);
    if (cut === lastCut) assert.ok(lowest < lastLowest, `pass ${k}: at ${lowest}, not below ${lastLowest}`);
    assert.ok(within >= 1 && within <= of, text);
    [lastCut, lastLowest] = [cut, lowest];
    sum += n;
  }
  assert.ok(sum < all, `${sum} of ${all} segments in the passes`);
  await frames(page);
  assert.ok((await colours(page)).drawn > 100, 'a pass alone is drawn');
  await page.$eval('#pass', (s) => { s.value = '0'; s.dispatchEvent(new Event('input')); });

  // The depth plot follows the programs shown.
  for (const [show, plotted] of [['both', ['source', 'output']], ['source', ['source']], ['output', ['output']]]) {
    await page.click(`[data-show="${show}"]`);
    assert.deepEqual(await page.evaluate(() => window.kestrow.profile.plotted), plotted, show);
  }

  // The middle of the longest feed move of the output's deepest pass, seen
  // from the top, where the passes above lie over it: hovered and clicked.
  await page.click('[data-view="top"]');
  await frames(page);
  const target = await page.evaluate(() => {
    const p = window.kestrow.result().converted;
    let best = 0, length = 0, deepest = 0;
    for (let s = 0; s < p.kinds.length; s++) deepest = Math.min(deepest, p.points[6 * s + 5]);
    for (let s = 0; s < p.kinds.length; s++) {
      const l = Math.hypot(p.points[6 * s + 3] - p.points[6 * s], p.points[6 * s + 4] - p.points[6 * s + 1]);
      if (p.kinds[s] === 1 && p.points[6 * s + 2] === deepest && l > length) [best, length] = [s, l];
    }
    return { line: p.lines[best], z: p.points[6 * best + 5], ...window.kestrow.preview.screenPoint('output', best) };
  });
  await page.mouse.move(target.x, target.y);
  await page.waitForFunction(() => !document.querySelector('#hover').hidden);
  const label = await page.$eval('#hover', (e) => e.textContent);
  assert.match(label, new RegExp(`^Output line ${target.line}: G`));
  assert.match(label, new RegExp(`Z ${target.z} mm · cut \\d, pass (\\d) of \\1 · feed \\d+ mm/min$`));
  await page.mouse.click(target.x, target.y);
  await page.waitForSelector('.row.selected');
  assert.equal(await page.$eval('.row.selected', (r) => Number(r.dataset.line)), target.line);
  assert.equal(await page.$eval('#listTitle', (e) => e.textContent), 'Output');

  // The move picked, the slider steps within its cut: each step that cut's
  // pass alone, deeper each time; All cuts goes back to every pass.
  const [, cut, of] = /cut (\d+), pass \d+ of (\d+)/.exec(label).map(Number);
  assert.equal(await page.$eval('#pass', (s) => Number(s.max)), of);
  assert.equal(await page.$eval('#passText', (e) => e.textContent), `cut ${cut}: all its ${of} passes (of ${passes})`);
  assert.equal(await page.$eval('#allCuts', (b) => b.hidden), false);
  let deeper = Infinity;
  for (let j = 1; j <= of; j++) {
    await page.$eval('#pass', (s, v) => { s.value = String(v); s.dispatchEvent(new Event('input')); }, j);
    const text = await page.$eval('#passText', (e) => e.textContent);
    const [, k] = new RegExp(`^cut ${cut}: its pass ${j} of ${of} \\(pass (\\d+) of ${passes}\\)$`).exec(text) ?? [];
    assert.ok(k, text);
    const expected = await page.evaluate((k) => {
      const p = window.kestrow.passes();
      return { segments: p.passOf.filter((x) => x === k).length, cut: p.passCut[k], within: p.passInCut[k] };
    }, Number(k));
    assert.deepEqual([expected.cut, expected.within], [cut, j]);
    assert.equal(await page.evaluate(() => window.kestrow.preview.drawnSegments()), expected.segments);
    const { lowest } = await page.evaluate(() => window.kestrow.preview.drawnDepths());
    assert.ok(lowest < deeper, `its pass ${j} at ${lowest}`);
    deeper = lowest;
  }
  await page.click('#allCuts');
  assert.equal(await page.$eval('#pass', (s) => Number(s.max)), passes);
  assert.equal(await page.$eval('#passText', (e) => e.textContent), `all ${passes} passes`);
  assert.equal(await page.$eval('#allCuts', (b) => b.hidden), true);
  assert.deepEqual(errors.filter((e) => !e.startsWith('warning')), []);
});

test('on every fixture the slider has as many steps as the summary has passes', async () => {
  const { page, errors } = await openPage(browser);
  const fixtures = join(repo, 'tests/toolpath/fixtures');
  let told = 0, untold = 0;
  for (const name of readdirSync(fixtures).sort()) {
    await pick(page, join(fixtures, name));
    for (const step of ['0.5', '0.1']) {
      const summary = await convertLoaded(page, step);
      const counted = /(\d+) pass(?:es)?\b/.exec(summary.text);
      const max = await page.$eval('#pass', (s) => Number(s.max));
      if (!counted || summary.kind === 'refused') {
        assert.equal(max, 0, `${name} at ${step}`);
        continue;
      }
      const passes = Number(counted[1]);
      assert.equal(max, passes, `${name} at ${step}: ${max} steps for ${passes} passes`);
      if (passes === 0) continue;
      // The last step names the last pass; where the drawing cannot tell the
      // passes apart it says so.
      await page.$eval('#pass', (s) => { s.value = s.max; s.dispatchEvent(new Event('input')); });
      const text = await page.$eval('#passText', (e) => e.textContent);
      assert.match(text, new RegExp(`^pass ${passes} of ${passes}: `), `${name} at ${step}`);
      if (/cannot tell/.test(text)) untold++;
      else told++;
    }
  }
  assert.ok(told > 50 && untold > 0, `${told} told apart, ${untold} not`);
  assert.deepEqual(errors.filter((e) => !e.startsWith('warning')), []);
  await page.close();
});

test('playback: the tool moves along the program, the listing follows it, the time counts rapids', async () => {
  const { page, errors } = await openPage(browser);
  await pick(page, join(repo, 'examples/pocket.txt'));
  await convertLoaded(page, '0.5');
  const play = await page.$('aria/Play[role="button"]');
  assert.ok(play, 'a button named Play');
  assert.equal(await page.$eval('#rapidRate', (e) => e.textContent), '(rapids at 5,000 mm/min)');
  // Its feed moves take the time the summary gives; the rapids add theirs.
  const { total, feed, info } = await page.evaluate(() => ({
    total: window.kestrow.playback.total, feed: window.kestrow.result().converted.feedMinutes,
    info: window.kestrow.result().converted.info.feedMinutes,
  }));
  assert.ok(Math.abs(feed - info) < info * 0.005, `feed moves ${feed} min, the summary's ${info}`);
  assert.ok(total > feed, `${total} min in all`);

  await page.select('#speed', '10');
  await play.click();
  await page.waitForFunction(() => document.querySelector('#play').textContent === 'Pause');
  await new Promise((r) => setTimeout(r, 700));
  const moving = await page.evaluate(() => ({ at: window.kestrow.playback.at, tool: window.kestrow.playback.position, clock: document.querySelector('#clock').textContent }));
  await page.click('aria/Pause[role="button"]');
  assert.ok(moving.at > 0, `at ${moving.at} min`);
  assert.match(moving.clock, /^\d+ s of 2 min \d\d s, 2 min \d\d s left$/);
  // Step: to the end of the line the tool is on, then of the next, the
  // listing on it.
  const firstLine = await page.evaluate(() => Number(document.querySelector('.row.selected').dataset.line));
  for (let i = 0; i < 3; i++) {
    const before = await page.evaluate(() => ({ at: window.kestrow.playback.at, line: Number(document.querySelector('.row.selected')?.dataset.line ?? 0) }));
    await page.click('aria/Step[role="button"]');
    const after = await page.evaluate(() => ({ at: window.kestrow.playback.at, line: Number(document.querySelector('.row.selected').dataset.line), tool: window.kestrow.playback.position }));
    assert.ok(after.at > before.at, `step ${i}: ${before.at} → ${after.at}`);
    assert.ok(after.line >= before.line && (i === 0 || after.line > before.line), `step ${i}: line ${before.line} → ${after.line}`);
    assert.equal(await page.$eval('#listTitle', (e) => e.textContent), 'Output');
  }
  assert.ok(await page.evaluate(() => Number(document.querySelector('.row.selected').dataset.line)) >= firstLine + 2);
  // A line picked in the listing puts the tool at its start.
  await page.focus('#list');
  await page.keyboard.press('ArrowDown');
  const picked = await page.evaluate(() => Number(document.querySelector('.row.selected').dataset.line));
  const tool = await page.evaluate(() => window.kestrow.playback.position);
  const start = await page.evaluate((line) => {
    const p = window.kestrow.result().converted;
    const s = p.lines.indexOf(line);
    return s < 0 ? null : { x: p.points[6 * s], y: p.points[6 * s + 1], z: p.points[6 * s + 2] };
  }, picked);
  if (start) assert.deepEqual([tool.x, tool.y, tool.z].map((v) => +v.toFixed(3)), [start.x, start.y, start.z].map((v) => +v.toFixed(3)));
  // The scrubber to the end: nothing left.
  await page.$eval('#scrub', (s) => { s.value = s.max; s.dispatchEvent(new Event('input')); });
  assert.match(await page.$eval('#clock', (e) => e.textContent), /, 0 s left$/);
  assert.deepEqual(errors.filter((e) => !e.startsWith('warning')), []);
  await page.close();
});

test('views: Top, Front and Side orthographic, 3D in perspective; a grid and the extents; every depth colour at least 3:1 on the light background', async () => {
  const { page, errors } = await openPage(browser);
  await pick(page, join(repo, 'examples/pocket.txt'));
  await convertLoaded(page, '0.5');
  for (const [view, ortho] of [['top', true], ['front', true], ['side', true], ['iso', false]]) {
    await page.click(`[data-view="${view}"]`);
    assert.equal(await page.evaluate(() => window.kestrow.preview.orthographicView), ortho, view);
  }
  assert.equal(await page.$eval('#extents', (e) => e.textContent), 'X 0 … 75.9901  Y 0 … 55  Z -1.5 … 5 mm  grid 10 mm');
  await page.click('aria/Legend[role="button"]');
  const legend = await page.$eval('#legend', (e) => ({ text: e.innerText, colours: [...e.querySelectorAll('.swatch:not(.rapid)')].map((s) => getComputedStyle(s).backgroundColor) }));
  assert.match(legend.text, /^Depth, mm\nZ 0 mm and above\nZ -0.4 mm\n/);
  const background = await page.evaluate(() => getComputedStyle(document.querySelector('#canvasBox')).getPropertyValue('--view-bg').trim());
  const luminance = (rgb) => {
    const [r, g, b] = rgb.map((c) => c / 255).map((c) => (c <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4));
    return 0.2126 * r + 0.7152 * g + 0.0722 * b;
  };
  const hex = (h) => [1, 3, 5].map((i) => parseInt(h.slice(i, i + 2), 16));
  const lb = luminance(hex(background));
  for (const c of legend.colours) {
    const l = luminance(c.match(/\d+/g).map(Number));
    const ratio = (Math.max(l, lb) + 0.05) / (Math.min(l, lb) + 0.05);
    assert.ok(ratio >= 3, `${c} on ${background}: ${ratio.toFixed(2)}:1`);
  }
  // Hiding the rapids draws fewer lines.
  const rapids = await page.$('aria/Rapids[role="button"]');
  await frames(page);
  const all = (await colours(page)).drawn;
  await rapids.click();
  await frames(page);
  assert.ok((await colours(page)).drawn < all, 'rapids hidden');
  assert.equal(await page.$eval('#rapids', (b) => b.getAttribute('aria-pressed')), 'false');
  assert.deepEqual(errors.filter((e) => !e.startsWith('warning')), []);
  await page.close();
});

test('added lines: the output listed with every line the passes added marked with its cut and pass, and a jump from cut to cut', async () => {
  const { page, errors } = await openPage(browser);
  await pick(page, join(repo, 'examples/pocket.txt'));
  await convertLoaded(page, '0.5');
  await page.click('aria/Added lines[role="button"]');
  // Every source line is in the output, in order; the rest was added.
  const title = await page.$eval('#listTitle', (e) => e.textContent);
  assert.equal(title, 'Output: 43 of 73 lines added');
  const rows = () => page.$$eval('#listRows .row', (r) => r.map((e) => ({
    line: Number(e.dataset.line), added: e.classList.contains('added'), note: e.querySelector('.note').textContent,
    text: e.lastChild.textContent,
  })));
  const kept = (await rows()).filter((r) => !r.added);
  for (let i = 1; i < kept.length; i++) assert.ok(Number(kept[i].note.slice(2)) > Number(kept[i - 1].note.slice(2)), 'kept lines in order');
  // The first pass of the slot is added, at the stock top; the source's own
  // plunge is its last.
  const first = (await rows()).find((r) => r.text === 'G01 Z0 F120');
  assert.deepEqual([first.added, first.note], [true, '+ cut 1 p1']);
  const own = (await rows()).find((r) => r.text === 'G01 Z-1.2 F120');
  assert.deepEqual([own.added, own.note], [false, '= 10']);
  // Next cut, Next cut, Previous cut.
  const seen = [];
  for (const name of ['Next cut', 'Next cut', 'Next cut', 'Previous cut']) {
    await page.click(`aria/${name}[role="button"]`);
    seen.push(await page.$eval('.row.selected', (e) => e.querySelector('.note').textContent));
  }
  assert.deepEqual(seen, ['+ cut 1 p1', '+ cut 2 p1', '+ cut 3 p1', '+ cut 2 p1']);
  // Converted again with the marks on: they are the new output's.
  await convertLoaded(page, '0.25');
  assert.match(await page.$eval('#listTitle', (e) => e.textContent), /^Output: \d+ of \d+ lines added$/);
  const notes = (await rows()).map((r) => r.note);
  assert.ok(notes.includes('+ cut 1 p2') && !notes.includes('+ added'), notes.join());
  // The listing's Output leaves the marks.
  await page.click('[data-list="output"]');
  assert.equal(await page.$('.row .note'), null);
  assert.deepEqual(errors.filter((e) => !e.startsWith('warning')), []);
  await page.close();
});

test('the keyboard reaches every control, in order', async () => {
  const { page } = await openPage(browser);
  await pick(page, join(repo, 'examples/pocket.txt'));
  await page.focus('#file');
  const order = [];
  for (let i = 0; i < 7; i++) {
    order.push(await page.evaluate(() => document.activeElement.id || document.activeElement.textContent));
    await page.keyboard.press('Tab');
  }
  // Download waits for a conversion.
  assert.deepEqual(order, ['file', 'maxStep', 'rules', 'cutter', 'convert', 'Source', 'Output']);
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
  // The inspector on a move of the deepest pass, the tool partway, and the
  // added lines: docs/web-inspector.png.
  const { page } = await openPage(browser);
  await page.setViewport({ width: 1280, height: 800 });
  await pick(page, join(repo, 'examples/pocket.txt'));
  await convertLoaded(page, '0.5');
  await page.click('#addedButton');
  await page.click('#legendButton');
  for (let i = 0; i < 26; i++) await page.click('#step');
  await frames(page);
  const target = await page.evaluate(() => {
    const p = window.kestrow.result().converted;
    const s = p.lines.indexOf(32); // the slot's first side at full depth
    return window.kestrow.preview.screenPoint('output', s);
  });
  await page.mouse.move(target.x, target.y);
  await page.waitForFunction(() => !document.querySelector('#hover').hidden);
  await page.mouse.click(target.x, target.y);
  await page.mouse.move(target.x, target.y + 1);
  await frames(page);
  await page.screenshot({ path: join(repo, 'docs/web-inspector.png') });
  await page.close();
});

test('a 1-million-line program previews while the page answers', async () => {
  const work = mkdtempSync(join(tmpdir(), 'kestrow-preview-'));
  try {
    const file = join(work, 'lines-1m.nc');
    const parts = ['G21 G90\nG0 Z5\nG0 X0 Y0\nG1 Z-0.5 F300\n'];
    // Rows 0.05 mm apart, none run twice: a pass runs every line of them.
    for (let i = 0; i < 1_000_000 - 6; i++) parts.push(`G1 X${(i % 500) / 5} Y${Math.floor(i / 500) / 20}\n`);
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
    let slowest = 0, presses = 0, done = false, drawing = false;
    for (let i = 0; i < 3000 && !done; i++) {
      const started = Date.now();
      await page.keyboard.press('Shift');
      presses++;
      drawing ||= await page.evaluate(() => !document.querySelector('#progressBox').hidden &&
        document.querySelector('#progressText').textContent.startsWith('Drawing the preview'));
      done = await page.evaluate(() => window.kestrow.previewMs() >= 0 && !window.kestrow.busy());
      slowest = Math.max(slowest, Date.now() - started);
      await new Promise((r) => setTimeout(r, 30));
    }
    assert.ok(done, 'the preview was drawn');
    assert.ok(drawing, 'the bar said the preview was being drawn');
    assert.equal(await page.$eval('#progressBox', (b) => b.hidden), true);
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
