// The page in a real browser: opened from disk, it converts exactly as
// kestrow-cli does, refuses what kestrow-cli refuses, reads the Max step as
// the window does, and stays responsive on a large program.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync, existsSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { basename, join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { cliPath, convertLoaded, downloaded, launch, openPage, pageUrl, pick, repo } from './browser.mjs';

const fixtures = join(repo, 'tests/toolpath/fixtures');
const work = mkdtempSync(join(tmpdir(), 'kestrow-page-'));

// What kestrow-cli writes for a program, or what it says when it refuses.
function cli(file, step, rules = 'auto') {
  const r = spawnSync(cliPath, ['-s', step, '--rules', rules, '-'], { input: readFileSync(file) });
  return { status: r.status, out: r.stdout, err: r.stderr.toString().replace(/^-: /, '').trimEnd() };
}

let browser, close, page, errors, requests;
before(async () => {
  assert.ok(existsSync(cliPath), `${cliPath} missing: build the default preset first`);
  ({ browser, close } = await launch());
  ({ page, errors, requests } = await openPage(browser));
});
after(async () => {
  await close?.();
  rmSync(work, { recursive: true, force: true });
});

describe('opened from disk', () => {
  test('loads with a strict policy, no request beyond itself and no console error', async () => {
    const policy = await page.$eval('meta[http-equiv="Content-Security-Policy"]', (m) => m.content);
    assert.match(policy, /connect-src 'none'/);
    assert.match(policy, /default-src 'none'/);
    assert.doesNotMatch(policy, /https?:/);
    await pick(page, join(repo, 'examples/pocket.txt'));
    await convertLoaded(page, '0.5');
    // The page itself and the worker it makes from its own inlined code.
    const foreign = requests.filter((u) => u !== pageUrl && !u.startsWith('blob:null/'));
    assert.deepEqual(foreign, []);
    assert.deepEqual(errors.filter((e) => !e.startsWith('warning')), []);
  });

  test('"Download" saves <base>_KW.ngc with the bytes kestrow-cli writes', async () => {
    const dir = mkdtempSync(join(work, 'download-'));
    const cdp = await page.createCDPSession();
    await cdp.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: dir });
    await pick(page, join(repo, 'examples/pocket.txt'));
    await convertLoaded(page, '0.25');
    await page.click('#download');
    const saved = join(dir, 'pocket_KW.ngc');
    for (let i = 0; i < 100 && !existsSync(saved); i++) await new Promise((r) => setTimeout(r, 100));
    assert.deepEqual(readdirSync(dir), ['pocket_KW.ngc']);
    assert.ok(readFileSync(saved).equals(cli(join(repo, 'examples/pocket.txt'), '0.25').out));
  });
});

describe('conversions equal kestrow-cli', () => {
  const programs = [join(repo, 'examples/pocket.txt'), ...readdirSync(fixtures).sort().map((f) => join(fixtures, f))];
  const steps = ['0.1', '0.25', '0.5', '1.3'];

  test('every program at several steps: the same bytes, or the same refusal', async () => {
    let converted = 0, refused = 0;
    for (const file of programs) {
      await pick(page, file);
      for (const step of steps) {
        const expected = cli(file, step);
        const summary = await convertLoaded(page, step);
        const bytes = await downloaded(page);
        const what = `${basename(file)} at ${step}`;
        if (expected.status === 0) {
          assert.ok(bytes, `${what}: no output (${summary.text})`);
          assert.ok(bytes.equals(expected.out), `${what}: bytes differ`);
          if (expected.err.includes('no cut below Z 0')) {
            assert.equal(summary.kind, 'unchanged', what);
            assert.match(summary.text, /^No cut below Z 0: copied unchanged/);
          } else {
            assert.equal(summary.kind, 'converted', what);
          }
          converted++;
        } else {
          assert.equal(bytes, null, what);
          assert.equal(summary.kind, 'refused', what);
          assert.equal(summary.text, expected.err, what);
          refused++;
        }
      }
    }
    assert.ok(converted > 40 && refused > 40, `${converted} converted, ${refused} refused`);
  });

  test('the summary says what --check says; the refused line is marked in the listing', async () => {
    const file = join(fixtures, 'refuse-expression.nc');
    await pick(page, file);
    const summary = await convertLoaded(page, '0.5');
    const line = Number(/Line (\d+):/.exec(summary.text)[1]);
    const marked = await page.$eval('.row.refused', (r) => Number(r.dataset.line));
    assert.equal(marked, line);
    const damaged = join(work, 'damaged.nc');
    writeFileSync(damaged, 'G00 Z5\nG01 X1\n\0G01 X2\n');
    await pick(page, damaged);
    assert.match((await convertLoaded(page, '0.5')).text, /Line 3 holds a NUL byte/);
    assert.equal(await page.$eval('.row.refused', (r) => Number(r.dataset.line)), 3);

    await pick(page, join(repo, 'examples/pocket.txt'));
    const ok = await convertLoaded(page, '0.5');
    const check = spawnSync(cliPath, ['--check', '-s', '0.5', join(repo, 'examples/pocket.txt')]).stdout.toString();
    const [rules, times] = check.trim().split('\n').map((l) => l.replace(/^[^:]*: /, ''));
    assert.equal(ok.text.split('\n')[0], rules.replace(', ', ': '));
    const [, source, output] = /source (.*), output (.*)/.exec(times);
    assert.match(ok.text, new RegExp(`source ${source}, output ${output}`));
  });

  test('general rules chosen on the page are kestrow-cli --rules general', async () => {
    for (const name of ['plain-pocket.nc', 'line-numbers.nc']) {
      const file = join(fixtures, name);
      await pick(page, file);
      await convertLoaded(page, '0.3', '2');
      assert.ok((await downloaded(page)).equals(cli(file, '0.3', 'general').out), name);
    }
    await page.select('#rules', '0');
  });
});

describe('the Max step box reads as the window reads it', () => {
  test('refused with "Incorrect Max step value."', async () => {
    await pick(page, join(repo, 'examples/pocket.txt'));
    for (const text of ['0,1', '10', '0', '-1', '', '   ', 'abc', '0.1mm', '9.99999999999999999',
      '10.0000000000000001', '1e400', '-0', '1,5']) {
      const summary = await convertLoaded(page, text);
      assert.equal(summary.text, 'Incorrect Max step value.', `"${text}"`);
      assert.equal(await downloaded(page), null);
    }
  });

  test('accepted strictly between 0 and 10, and remembered', async () => {
    const cases = [['0.1', 0.1], ['9.99', 9.99], [' \t0.5 \r\n', 0.5], ['1e-3', 0.001],
      ['9.9999999999999982', 9.9999999999999982], ['.5', 0.5], ['+2.', 2.0]];
    for (const [text, value] of cases) {
      const summary = await convertLoaded(page, text);
      assert.equal(summary.kind, 'converted', `"${text}": ${summary.text}`);
      assert.equal(await page.evaluate(() => window.kestrow.result().report.maxStep), value, `"${text}"`);
    }
    await page.reload({ waitUntil: 'load' });
    assert.equal(await page.$eval('#maxStep', (e) => e.value), '+2.');
  });
});

describe('a large program', () => {
  test('50 MB: shows progress, stays responsive, and Cancel stops it', async () => {
    const file = join(work, 'large.nc');
    // A cut of 400 moves on each row, so the output grows all along.
    const lines = ['G21 G90'];
    for (let i = 0; i < 2_200_000; i++) {
      const row = Math.floor(i / 400) % 100;
      if (i % 400 === 0) lines.push('G0 Z5', `G0 X0 Y${row}`, 'G1 Z-1 F200');
      lines.push(`G1 X${(i % 400) / 4} Y${row} Z-1 F900.0`);
    }
    lines.push('G0 Z5', 'M30', '');
    writeFileSync(file, lines.join('\n'));
    assert.ok(readFileSync(file).length > 50e6);
    await pick(page, file);
    await page.click('#convert');
    // The bar moves through the reading and through the conversion itself.
    const seen = new Set(), converting = new Set();
    let slowest = 0;
    for (const until = Date.now() + 120_000; Date.now() < until && converting.size < 3;) {
      const started = Date.now();
      const { value, text } = await page.$eval('#progress', (p) => ({ value: p.value, text: document.querySelector('#progressText').textContent }));
      slowest = Math.max(slowest, Date.now() - started);
      if (value > 0 && value < 1) seen.add(value);
      if (text.startsWith('Converting') && value > 0.4 && value < 0.6) converting.add(value);
      await new Promise((r) => setTimeout(r, 20));
    }
    assert.ok(seen.size >= 3, `progress seen: ${[...seen]}`);
    assert.ok(converting.size >= 3, `progress seen while converting: ${[...converting]}`);
    assert.ok(slowest < 1000, `the page took ${slowest} ms to answer`);
    assert.equal(await page.$eval('#progressBox', (b) => b.hidden), false);
    await page.click('#cancel');
    await page.waitForFunction(() => !window.kestrow.busy());
    assert.match(await page.$eval('#summary', (e) => e.innerText), /^Cancelled/);
    // The fresh worker converts the next program.
    await pick(page, join(repo, 'examples/pocket.txt'));
    assert.equal((await convertLoaded(page, '0.5')).kind, 'converted');
  });
});
