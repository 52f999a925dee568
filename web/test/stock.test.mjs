// Stock: the material after the source and after the output side by side,
// drawn by the module in the worker; the same for a sound conversion, a
// change in the moves marked, and saved as docs/web-stock.png.
import assert from 'node:assert/strict';
import { readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { convertLoaded, launch, openPage, pageUrl, pick, repo } from './browser.mjs';

const fixtures = join(repo, 'tests/toolpath/fixtures');
let close, browser;
before(async () => ({ browser, close } = await launch()));
after(async () => close?.());

async function stockDrawn(page) {
  await page.waitForFunction(() => /cells|No picture|Convert first/.test(document.querySelector('#stockText').textContent),
    { timeout: 60_000 });
  return page.evaluate(() => window.kestrow.stock());
}

// The pixels of one picture: how many are marked (magenta) and how many
// distinct depth hues (in 30° steps) the cut cells show.
async function pixels(page, id) {
  return page.$eval(id, (c) => {
    const data = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
    let marked = 0;
    const hues = new Set();
    for (let i = 0; i < data.length; i += 4) {
      const [r, g, b] = [data[i], data[i + 1], data[i + 2]];
      if (r === 255 && g === 0 && b === 217) marked++;
      const max = Math.max(r, g, b), min = Math.min(r, g, b);
      if (max - min < 100) continue;
      let h = max === r ? (g - b) / (max - min) : max === g ? 2 + (b - r) / (max - min) : 4 + (r - g) / (max - min);
      hues.add(Math.floor(((h * 60 + 360) % 360) / 30));
    }
    return { marked, hues: hues.size };
  });
}

test('Stock shows the material after the source and after the output, the same for a sound conversion', async () => {
  const { page, errors, requests } = await openPage(browser);
  await page.setViewport({ width: 1280, height: 800 });
  await pick(page, join(repo, 'examples/pocket.txt'));
  await convertLoaded(page, '0.5');
  const button = await page.$('::-p-aria([name="Stock"][role="button"])');
  assert.equal(await button.evaluate((b) => b.id), 'stockPicture');
  assert.equal(await button.evaluate((b) => b.getAttribute('aria-pressed')), 'false');
  await button.click();
  const stock = await stockDrawn(page);
  assert.equal(await button.evaluate((b) => b.getAttribute('aria-pressed')), 'true');
  const box = await page.$eval('#stockBox', (b) => ({ hidden: b.hidden, text: b.innerText, height: b.offsetHeight }));
  assert.equal(box.hidden, false);
  assert.match(box.text, /a picture of the material, not a proof/);
  // No cutter the comments name plainly: a point, drawn as a thin line.
  assert.equal(stock.info.from, 'point');
  assert.match(box.text, /No cutter named: the tool is taken as a point, its path drawn as a line [0-9.]+ mm wide/);
  assert.ok(stock.info.width <= 512 && stock.info.height <= 512 && stock.info.width > 100, `${stock.info.width} × ${stock.info.height}`);
  assert.equal(stock.differing, 0);
  assert.match(box.text, /The two look the same/);
  for (const id of ['#stockSource', '#stockOutput']) {
    const { marked, hues } = await pixels(page, id);
    assert.equal(marked, 0, `${id}: ${marked} cells marked`);
    assert.ok(hues > 1, `${id}: ${hues} depth colours`);
  }

  // The cutter a program's comment names.
  await pick(page, join(fixtures, 'fanuc-post-dialect.nc'));
  await convertLoaded(page, '0.5');
  const named = await stockDrawn(page);
  assert.equal(named.info.from, 'program');
  assert.equal(named.info.cutter, 'flat:3');
  assert.match(await page.$eval('#stockText', (e) => e.textContent), /Drawn with the cutter flat:3, as line \d+ names it/);
  assert.equal(named.differing, 0);

  // The cutter the program was converted with: the picture is drawn again
  // with it; one that does not read is refused before converting.
  await pick(page, join(repo, 'examples/pocket.txt'));
  await convertLoaded(page, '0.5', '0', 'flat:3');
  await page.waitForFunction(() => window.kestrow.stock()?.info.cutter === 'flat:3');
  assert.equal((await stockDrawn(page)).differing, 0);
  await page.screenshot({ path: join(repo, 'docs/web-stock.png') });
  await convertLoaded(page, '0.5', '0', 'ball:1');
  await page.waitForFunction(() => window.kestrow.stock()?.info.cutter === 'ball:1');
  assert.match(await page.$eval('#stockText', (e) => e.textContent), /Drawn with the cutter ball:1\./);
  // One narrower than the line a point is drawn as is drawn as that line.
  await convertLoaded(page, '0.5', '0', 'flat:0.1');
  await page.waitForFunction(() => window.kestrow.stock()?.info.cutter === 'flat:0.1');
  assert.match(await page.$eval('#stockText', (e) => e.textContent),
    /Drawn with the cutter flat:0\.1; narrower than 5 of the picture's cells \([0-9.]+ mm each\), it is drawn as a line [0-9.]+ mm wide\./);
  assert.equal((await convertLoaded(page, '0.5', '0', 'cone:3')).kind, 'refused');
  assert.match(await page.$eval('#stockText', (e) => e.textContent), /^Convert first/);
  assert.equal(await page.$eval('#cutter', (e) => e.getAttribute('aria-invalid')), 'true');
  await convertLoaded(page, '0.5');

  // Toggled off, the 3D view is back.
  await button.click();
  assert.equal(await page.$eval('#stockBox', (b) => b.hidden), true);
  assert.deepEqual(requests.filter((u) => u !== pageUrl && !u.startsWith('data:') && !u.startsWith('blob:')), []);
  assert.deepEqual(errors, []);
  await page.close();
});

test('every fixture converted: the two pictures the same; a pass cut too deep is marked', async () => {
  const { page, errors } = await openPage(browser);
  await page.click('#stockPicture');
  let drawn = 0;
  for (const name of readdirSync(fixtures).sort()) {
    await pick(page, join(fixtures, name));
    const summary = await convertLoaded(page, '0.5');
    if (summary.kind === 'refused') continue;
    const stock = await stockDrawn(page);
    if (!stock) continue; // a program whose moves the toolpath cannot place
    drawn++;
    assert.equal(stock.differing, 0, `${name}: ${stock.differing} cells differ, by up to ${stock.largest}`);
  }
  assert.ok(drawn > 40, `${drawn} fixtures drawn`);

  // The slot's last pass a tenth deeper than the source: marked.
  const source = readFileSync(join(fixtures, 'plain-pocket.nc'), 'latin1');
  const deeper = source.replace(/Z-(\d+(?:\.\d+)?)/, (_, z) => `Z-${(Number(z) + 0.1).toFixed(3)}`);
  assert.notEqual(deeper, source);
  const same = await page.evaluate((s) => window.kestrow.compareStock(s, s), source);
  const changed = await page.evaluate((s, o) => window.kestrow.compareStock(s, o, 'flat:2'), source, deeper);
  assert.equal(same.differing, 0);
  assert.ok(changed.differing > 10, `${changed.differing} cells marked`);
  assert.deepEqual(errors, []);
  await page.close();
});
