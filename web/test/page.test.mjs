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
function cli(file, step, rules = 'auto', cutter = '') {
  const r = spawnSync(cliPath, ['-s', step, '--rules', rules, ...(cutter ? ['--cutter', cutter] : []), '-'],
    { input: readFileSync(file) });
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
    const lines = check.trim().split('\n').map((l) => l.replace(/^[^:]*: /, ''));
    const [rules, times] = [lines[0], lines.at(-1)];
    assert.equal(ok.text.split('\n')[0], rules.replace(', ', ': '));
    const [, source, output] = /source (.*), output (.*)/.exec(times);
    assert.match(ok.text, new RegExp(`source ${source}, output ${output}`));
    // What it says of the cutter, word for word.
    assert.deepEqual(lines.slice(1, -1), ['no cutter given: cleared space known from retraced paths only']);
    for (const line of lines.slice(1, -1)) assert.ok(ok.text.split('\n').includes(line), line);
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

describe('the cutter, as --cutter', () => {
  const adaptive = join(fixtures, 'adaptive-rapid-above-floor.nc');
  // What --check says of a program beyond its first line and its times.
  const checked = (file, cutter) => spawnSync(cliPath, ['--check', '-s', '0.5', ...(cutter ? ['--cutter', cutter] : []), file])
    .stdout.toString().trim().split('\n').map((l) => l.replace(/^[^:]*: /, '')).slice(1, -1);

  test('a rapid into what the cutter cleared: refused without a cutter, converted with one', async () => {
    await pick(page, adaptive);
    for (const [cutter, expected] of [
      ['', null],
      ['flat:1.5', ['cutter T1 flat 1.5 mm (--cutter)']],
      ['program', ['cutter T1 flat 1.5 mm (--cutter program, line 2)']],
    ]) {
      const summary = await convertLoaded(page, '0.5', '0', cutter);
      const cli1 = cli(adaptive, '0.5', 'auto', cutter);
      const bytes = await downloaded(page);
      if (!expected) {
        assert.notEqual(cli1.status, 0);
        assert.equal(summary.kind, 'refused');
        assert.equal(summary.text, cli1.err);
        assert.match(summary.text, /--cutter program lets Kestrow check this rapid against what it cleared$/);
        assert.equal(bytes, null);
        continue;
      }
      assert.equal(cli1.status, 0, cli1.err);
      assert.equal(summary.kind, 'converted', summary.text);
      assert.ok(bytes.equals(cli1.out), `${cutter}: bytes differ`);
      const said = checked(adaptive, cutter);
      assert.deepEqual(said.filter((l) => l.startsWith('cutter ')), expected);
      for (const line of said) assert.ok(summary.text.split('\n').includes(line), `${cutter}: ${line} in ${summary.text}`);
      assert.match(await page.$eval('#download', (e) => e.innerText.replace(/\s+/g, ' ')), new RegExp(` · ${cutter}$`));
      assert.match(await page.$eval('#made', (e) => e.innerText), new RegExp(`, cutter ${cutter}\\.$`));
    }
  });

  test('every program with a cutter: the same bytes, or the same refusal', async () => {
    for (const name of readdirSync(fixtures).sort()) {
      const file = join(fixtures, name);
      await pick(page, file);
      const expected = cli(file, '0.5', 'auto', 'flat:1.5');
      const summary = await convertLoaded(page, '0.5', '0', 'flat:1.5');
      const bytes = await downloaded(page);
      if (expected.status === 0) assert.ok(bytes?.equals(expected.out), `${name}: bytes differ (${summary.text})`);
      else assert.equal(summary.text, expected.err, name);
    }
  });

  test('a cutter that does not read is refused with its reason before converting', async () => {
    await pick(page, adaptive);
    for (const text of ['cone:3', 'flat:0,5', 'v:3', 'ball:0']) {
      const summary = await convertLoaded(page, '0.5', '0', text);
      const why = cli(adaptive, '0.5', 'auto', text).err.replace(/^--cutter /, '');
      assert.equal(summary.kind, 'refused', text);
      assert.equal(summary.text, `Cutter ${why}`, text);
      assert.equal(await page.$eval('#cutter', (e) => e.getAttribute('aria-invalid')), 'true', text);
      assert.match(await page.$eval('#cutterHint', (e) => e.textContent), /^Refused: Cutter /);
      assert.equal(await page.$eval('#download', (e) => e.disabled), true, text);
      assert.match(await page.$eval('#made', (e) => e.innerText), new RegExp(`at cutter "${text}": nothing to download`));
    }
  });

  test('a change of cutter withdraws the output until Convert makes the new one', async () => {
    await pick(page, adaptive);
    await convertLoaded(page, '0.5', '0', 'program');
    const box = (v) => page.$eval('#cutter', (e, t) => { e.value = t; e.dispatchEvent(new Event('input')); }, v);
    const disabled = () => page.$eval('#download', (e) => e.disabled);
    assert.equal(await disabled(), false);
    for (const other of ['flat:1.5', '', 'flat:1']) {
      await box(other);
      assert.equal(await disabled(), true, `"${other}"`);
      assert.match(await page.$eval('#made', (e) => e.innerText), /Changed since: the Max step, rules, cutter or file/);
      assert.equal(await page.evaluate(() => window.kestrow.downloadable()), false);
    }
    await box('program');
    assert.equal(await disabled(), false);
    await box('flat:1');
    await page.focus('#cutter');
    await page.keyboard.press('Enter'); // Enter in the box converts
    await page.waitForFunction(() => !window.kestrow.busy() && !document.querySelector('#download').disabled);
    assert.ok((await downloaded(page)).equals(cli(adaptive, '0.5', 'auto', 'flat:1').out));
    await box('');
    assert.deepEqual(requests.filter((u) => u !== pageUrl && !u.startsWith('blob:null/')), []);
    assert.deepEqual(errors.filter((e) => !e.startsWith('warning')), []);
  });
});

describe('the download is always what the page shows', () => {
  // The Download button's state, what it names, and what the page says
  // the output was made from.
  const state = () => page.evaluate(() => ({
    disabled: document.querySelector('#download').disabled,
    button: document.querySelector('#download').innerText.replace(/\s+/g, ' ').trim(),
    made: document.querySelector('#made').innerText,
  }));
  const type = (text) => page.$eval('#maxStep', (e, v) => { e.value = v; e.dispatchEvent(new Event('input')); }, text);

  test('a change of Max step, rules or file withdraws the output until Convert makes the new one', async () => {
    const pocket = join(repo, 'examples/pocket.txt');
    await pick(page, pocket);
    await convertLoaded(page, '0.5');
    let s = await state();
    assert.equal(s.disabled, false);
    assert.match(s.button, /^Download pocket_KW\.ngc · 0\.5 mm · auto: line rules$/);
    assert.match(s.made, /^pocket_KW\.ngc: made from pocket\.txt at Max step 0\.5 mm, auto: line rules\.$/);

    await type('0.2');
    s = await state();
    assert.equal(s.disabled, true, 'Max step changed');
    assert.doesNotMatch(s.button, /0\.5/);
    assert.match(s.made, /Changed since/);
    assert.equal(await page.evaluate(() => window.kestrow.downloadable()), false);
    // Back to what made it: offered again.
    await type('0.5');
    assert.equal((await state()).disabled, false);
    await page.select('#rules', '2');
    assert.equal((await state()).disabled, true, 'rules changed');
    await page.select('#rules', '0');
    assert.equal((await state()).disabled, false);

    await convertLoaded(page, '0.2');
    s = await state();
    assert.match(s.button, /· 0\.2 mm ·/);
    assert.ok((await downloaded(page)).equals(cli(pocket, '0.2').out));

    await pick(page, join(fixtures, 'plain-pocket.nc'));
    s = await state();
    assert.equal(s.disabled, true, 'another file');
    assert.equal(s.made, '');
  });

  test('the rules are named as kestrow-cli names them: auto, line, general', async () => {
    const options = await page.$$eval('#rules option', (o) => o.map((e) => [e.value, e.textContent]));
    assert.deepEqual(options, [['0', 'auto'], ['1', 'line'], ['2', 'general']]);
    const file = join(fixtures, 'plain-pocket.nc');
    await pick(page, file);
    await convertLoaded(page, '0.3', '1');
    assert.ok((await downloaded(page)).equals(cli(file, '0.3', 'strict').out));
    assert.match(await page.$eval('#made', (e) => e.innerText), /Max step 0\.3 mm, line rules/);
    await page.select('#rules', '0');
  });
});

describe('errors and waits', () => {
  test('the focus goes back where the user was; the Max step box says why it refused', async () => {
    await pick(page, join(repo, 'examples/pocket.txt'));
    for (const [text, why] of [['0,5', /"0,5" has a comma: the decimal point is "\."/], ['10', /10 is not less than 10/],
      ['abc', /"abc" is not a number/], ['', /empty/]]) {
      await page.$eval('#maxStep', (e, v) => { e.value = v; e.dispatchEvent(new Event('input')); }, text);
      await page.focus('#maxStep');
      await page.keyboard.press('Enter');
      await page.waitForFunction(() => window.kestrow.result() !== null && !window.kestrow.busy());
      assert.equal(await page.evaluate(() => document.activeElement.id), 'maxStep', `"${text}"`);
      assert.equal(await page.$eval('#maxStep', (e) => e.getAttribute('aria-invalid')), 'true');
      assert.match(await page.$eval('#stepHint', (e) => e.textContent), why, `"${text}"`);
      assert.equal(await page.$eval('#summary', (e) => e.innerText), 'Incorrect Max step value.');
    }
    // Typing clears the mark.
    await page.$eval('#maxStep', (e) => { e.value = '0.5'; e.dispatchEvent(new Event('input')); });
    assert.equal(await page.$eval('#maxStep', (e) => e.getAttribute('aria-invalid')), null);

    // A refusal: back on Convert, pressed from the keyboard.
    await pick(page, join(fixtures, 'refuse-expression.nc'));
    await page.focus('#convert');
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => window.kestrow.result() !== null && !window.kestrow.busy());
    assert.equal(await page.evaluate(() => document.activeElement.id), 'convert');
  });

  test('a Max step that makes thousands of passes is said so plainly', async () => {
    await pick(page, join(repo, 'examples/pocket.txt'));
    const summary = await convertLoaded(page, '0.001');
    assert.equal(summary.kind, 'converted');
    assert.match(await page.$eval('#summary .warning', (e) => e.textContent),
      /^Check the Max step 0\.001 mm before you run this: 3,\d{3} passes, [\d,]+ times the source's time/);
    await convertLoaded(page, '0.5');
    assert.equal(await page.$('#summary .warning'), null);
  });

  test('+ and − zoom the 3D view; its spoken label names the keys it has', async () => {
    await pick(page, join(repo, 'examples/pocket.txt'));
    await convertLoaded(page, '0.5');
    await page.focus('#canvasBox');
    const before = await page.evaluate(() => window.kestrow.preview.distance);
    await page.keyboard.press('+');
    const nearer = await page.evaluate(() => window.kestrow.preview.distance);
    await page.keyboard.press('-');
    await page.keyboard.press('-');
    const farther = await page.evaluate(() => window.kestrow.preview.distance);
    assert.ok(nearer < before && farther > before, `${before} → ${nearer} → ${farther}`);
    const label = await page.$eval('#canvasBox', (e) => e.getAttribute('aria-label'));
    assert.match(label, /\+ and − zoom/);
    assert.doesNotMatch(label, /arrow keys turn/);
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
    // A file dropped now is not loaded, and the page says so.
    await page.evaluate(() => {
      const data = new DataTransfer();
      data.items.add(new File(['G0 Z5\n'], 'other.nc'));
      document.dispatchEvent(new DragEvent('drop', { dataTransfer: data, bubbles: true, cancelable: true }));
    });
    await page.waitForFunction(() => document.querySelector('#notice').textContent !== '');
    assert.match(await page.$eval('#notice', (e) => e.textContent), /^other\.nc was not loaded: a conversion is running/);
    assert.equal(await page.$eval('#fileName', (e) => e.textContent), 'large.nc');
    await page.click('#cancel');
    await page.waitForFunction(() => !window.kestrow.busy());
    assert.match(await page.$eval('#summary', (e) => e.innerText), /^Cancelled/);
    // The focus is back on Convert, where the run began.
    assert.equal(await page.evaluate(() => document.activeElement.id), 'convert');
    // The fresh worker converts the next program.
    await pick(page, join(repo, 'examples/pocket.txt'));
    assert.equal((await convertLoaded(page, '0.5')).kind, 'converted');
  });
});
