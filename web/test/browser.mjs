// Starts Debian's Chromium headless for the page's tests, with nothing of
// its own on the network, and opens build/web/kestrow.html from disk.
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import puppeteer from 'puppeteer-core';

export const repo = resolve(fileURLToPath(new URL('.', import.meta.url)), '../..');
export const pagePath = process.env.KESTROW_PAGE ?? join(repo, 'build/web/kestrow.html');
export const pageUrl = pathToFileURL(pagePath).href;
export const cliPath = process.env.KESTROW_CLI_NATIVE ?? join(repo, 'build/default/cli/kestrow-cli');

export async function launch({ width = 1280, height = 800 } = {}) {
  const profile = mkdtempSync(join(tmpdir(), 'kestrow-chromium-'));
  const args = [
    '--headless=new', '--disable-gpu', '--disable-quic', '--no-first-run',
    '--disable-background-networking', '--disable-component-update', '--disable-sync',
    '--use-angle=swiftshader', '--enable-unsafe-swiftshader',
    `--user-data-dir=${profile}`, `--window-size=${width},${height}`,
  ];
  if (process.getuid?.() === 0) args.push('--no-sandbox');
  const browser = await puppeteer.launch({
    executablePath: process.env.CHROMIUM ?? '/usr/bin/chromium',
    headless: true,
    args,
    defaultViewport: { width, height },
  });
  const close = async () => {
    await browser.close();
    rmSync(profile, { recursive: true, force: true });
  };
  return { browser, close, profile };
}

// Opens the page, recording every request and every console error.
export async function openPage(browser, { colorScheme = 'light' } = {}) {
  const page = await browser.newPage();
  const requests = [];
  const errors = [];
  page.on('request', (r) => requests.push(r.url()));
  page.on('console', (m) => {
    if (m.type() === 'error' || m.type() === 'warning') errors.push(`${m.type()}: ${m.text()}`);
  });
  page.on('pageerror', (e) => errors.push(`pageerror: ${e.message}`));
  page.on('requestfailed', (r) => errors.push(`requestfailed: ${r.url()}`));
  await page.emulateMediaFeatures([{ name: 'prefers-color-scheme', value: colorScheme }]);
  await page.goto(pageUrl, { waitUntil: 'load' });
  return { page, requests, errors };
}

// Picks a file in the page's file field.
export async function pick(page, path) {
  const input = await page.$('#file');
  await input.uploadFile(path);
  await page.waitForFunction(() => !document.querySelector('#convert').disabled);
}

// Converts what is loaded and waits for the run to end.
export async function convertLoaded(page, step, rules = '0', cutter = '') {
  await page.$eval('#maxStep', (e, v) => { e.value = v; e.dispatchEvent(new Event('input')); }, step);
  await page.$eval('#cutter', (e, v) => { e.value = v; e.dispatchEvent(new Event('input')); }, cutter);
  await page.select('#rules', rules);
  await page.click('#convert');
  await page.waitForFunction(() => !window.kestrow.busy() && document.querySelector('#summary').className.trim() !== 'summary');
  return page.$eval('#summary', (e) => ({ kind: e.className.replace('summary', '').trim(), text: e.innerText }));
}

// The bytes "Download" saves: fetched from the page's own link as it is
// made, without touching the network.
export async function downloaded(page) {
  const base64 = await page.evaluate(async () => {
    const r = window.kestrow.result();
    if (!r || !r.output) return null;
    let s = '';
    const bytes = r.output;
    for (let i = 0; i < bytes.length; i += 0x8000) s += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
    return btoa(s);
  });
  return base64 === null ? null : Buffer.from(base64, 'base64');
}
