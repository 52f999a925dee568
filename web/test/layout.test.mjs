// The page's layout on the screens of a shop: a laptop, a desktop, a tablet
// either way round with touch, the 7-inch display of a machine's computer
// and a phone.  Nothing spills sideways, the outcome gets a real column,
// the 3D view keeps half the window's height, fingers get large targets.
import assert from 'node:assert/strict';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { convertLoaded, launch, openPage, pick, repo } from './browser.mjs';

const work = mkdtempSync(join(tmpdir(), 'kestrow-layout-'));
// A long name, and a refusal that quotes a long line.
const longName = join(work, 'roughing-pass-of-the-left-bracket-from-the-cam-program-3mm-flat-end-mill-revision-12.nc');
writeFileSync(longName, `G21\nG90\nG00 Z5\nG00 X0 Y0\nG01 Z-2 F100\nG01 X10 (${'a comment that goes on and on '.repeat(12)})\n#100=5 ${'X1 '.repeat(60)}\nG00 Z5\n`);

let browser, close;
before(async () => ({ browser, close } = await launch()));
after(async () => {
  await close?.();
  rmSync(work, { recursive: true, force: true });
});

const sizes = [
  [1024, 768, true], [768, 1024, true], [800, 480, true], [1280, 800, false], [1920, 1080, false],
  [320, 640, true], [2560, 1440, false],
];

async function measure(page) {
  return page.evaluate(() => {
    const box = (s) => document.querySelector(s).getBoundingClientRect();
    const controls = [...document.querySelectorAll('button, select, input, .file')]
      .filter((e) => e.offsetParent !== null && !(e.type === 'file'))
      .map((e) => ({ name: e.id || e.textContent.trim(), ...e.getBoundingClientRect().toJSON() }));
    return {
      width: window.innerWidth, height: window.innerHeight,
      scrollWidth: document.documentElement.scrollWidth,
      canvas: box('#canvasBox').height, summary: box('#summary').width, listing: box('#list').height,
      controls,
    };
  });
}

test('every screen: no sideways spill, a readable outcome, a 3D view of half the window; large targets on touch', async () => {
  for (const [width, height, touch] of sizes) {
    const { page, errors } = await openPage(browser);
    await page.setViewport({ width, height, hasTouch: touch });
    await page.reload({ waitUntil: 'load' });
    for (const [file, step] of [[longName, '0.5'], [join(repo, 'examples/pocket.txt'), '0.5']]) {
      await pick(page, file);
      await convertLoaded(page, step);
      const m = await measure(page);
      const what = `${width}×${height} ${file === longName ? 'long name' : 'pocket'}`;
      assert.ok(m.scrollWidth <= width, `${what}: ${m.scrollWidth} px wide`);
      assert.ok(m.summary >= Math.min(280, width - 40), `${what}: the summary is ${m.summary} px wide`);
      assert.ok(m.canvas >= height / 2 - 1, `${what}: the 3D view is ${m.canvas} px tall`);
      assert.ok(m.listing >= 100, `${what}: the listing is ${m.listing} px tall`);
      for (const c of m.controls) {
        assert.ok(c.right <= width + 0.5 && c.left >= -0.5, `${what}: ${c.name} at ${c.left}..${c.right}`);
        if (touch) assert.ok(c.height >= 40 && c.width >= 40, `${what}: ${c.name} is ${c.width}×${c.height}`);
      }
    }
    if (process.env.KESTROW_SHOTS) await page.screenshot({ path: join(process.env.KESTROW_SHOTS, `layout-${width}x${height}.png`) });
    assert.deepEqual(errors.filter((e) => !e.startsWith('warning')), [], `${width}×${height}`);
    await page.close();
  }
});
