// The report page at 10,000 assets in Debian's chromium: how long a search
// and a filter take to redraw (from the input to the next painted frame),
// and how many End presses and how long it takes to bring the last card into
// view. Given a second page driver (another build's), the same figures for
// its page in the same run, on the same report.
//   node bench/yassets/page_bench.mjs DRIVER [OTHER_DRIVER] [--chromium PATH] [--assets N]
// Needs tests/node's modules (npm ci there).
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import { createRequire } from 'node:module';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';

const usage = 'usage: node page_bench.mjs DRIVER [OTHER_DRIVER] [--chromium PATH] [--assets N]';
const args = process.argv.slice(2);
let chromiumPath = '/usr/bin/chromium', count = 10000;
const drivers = [];
for (let i = 0; i < args.length; i++) {
  if (args[i] === '--help') { console.log(usage); process.exit(0); }
  else if (args[i] === '--chromium') chromiumPath = args[++i];
  else if (args[i] === '--assets') count = Number(args[++i]);
  else if (args[i].startsWith('-')) { console.error(`page_bench: unknown option ${args[i]}\n${usage}`); process.exit(2); }
  else drivers.push(args[i]);
}
if (!drivers.length || drivers.length > 2 || !(count > 0)) { console.error(usage); process.exit(2); }

const source = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const require = createRequire(path.join(source, 'tests/node/node_modules/'));
const { chromium } = require('playwright-core');
const { PNG } = require('pngjs');

const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'yassets-page-bench-'));
process.on('exit', () => fs.rmSync(scratch, { recursive: true, force: true }));

// A report of `count` assets in a few folders, a third of each status, four
// thumbnails shared by all; findings on the errors and warnings.
function writeReport(dir) {
  fs.mkdirSync(path.join(dir, 'thumbs'), { recursive: true });
  for (let t = 0; t < 4; t++) {
    const png = new PNG({ width: 64, height: 48 });
    png.data.fill(60 * t);
    fs.writeFileSync(path.join(dir, `thumbs/t${t}.png`), PNG.sync.write(png));
  }
  const statuses = ['ok', 'warning', 'error'];
  const assets = [];
  for (let i = 0; i < count; i++) {
    const kind = i % 3 ? 'ytx' : 'ymd', status = statuses[i % 3];
    const findings = status === 'ok' ? [] : [{ level: status, code: status === 'error' ? 'ymd.refused' : 'texture.missing',
      message: `asset ${i}: something the viewer would not show` }];
    assets.push({ path: `tree/folder${String(i % 50).padStart(2, '0')}/asset${String(i).padStart(5, '0')}.${kind}`,
      kind, bytes: 4096, hash: 'ab'.repeat(32), status, findings, info: null,
      thumbnail: status === 'error' && i % 2 ? null : `thumbs/t${i % 4}.png`, textures: [], seconds: 0.012 });
  }
  assets.sort((a, b) => (a.path < b.path ? -1 : 1));
  const n = (s) => assets.filter((a) => a.status === s).length;
  const report = { schema: 1, tool: { name: 'yassets', version: 'bench' },
    options: { size: '64x48', render: true, strict: false, previews: false }, roots: ['tree'],
    summary: { assets: count, errors: n('error'), warnings: n('warning'), ok: n('ok'), seconds: 12.3 }, assets };
  fs.writeFileSync(path.join(dir, 'report.json'), JSON.stringify(report));
  return assets[assets.length - 1].path;
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

// Milliseconds from an action in the page to the frame after it painted.
async function timed(page, action) {
  return page.evaluate(async (action) => {
    const start = performance.now();
    if (action.search !== undefined) {
      const box = document.getElementById('search');
      box.value = action.search;
      box.dispatchEvent(new Event('input', { bubbles: true }));
      if (action.enter) box.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true }));
    } else {
      document.querySelector(action.click).click();
    }
    // The redraw may wait for a timer (a debounced search) or a hash change.
    const shown = () => document.getElementById('shown').textContent;
    const before = action.before;
    while (shown() === before && performance.now() - start < 5000) await new Promise((r) => setTimeout(r, 0));
    await new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));
    return performance.now() - start;
  }, action);
}

async function measure(browser, driver, lastPath) {
  const dir = path.join(scratch, 'page');
  execFileSync(driver, [path.join(dir, 'report.json'), path.join(dir, 'index.html')]);
  const context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
  const page = await context.newPage();
  const url = pathToFileURL(path.join(dir, 'index.html')).href;
  const loadStart = Date.now();
  await page.goto(url);
  await page.locator('#cards .card').first().waitFor();
  const load = Date.now() - loadStart;
  const shown = () => page.textContent('#shown');

  const searches = [], filters = [];
  for (let k = 0; k < 5; k++) {
    for (const term of ['folder07', 'asset0999', 'no-such-asset', '']) {
      searches.push(await timed(page, { search: term, enter: false, before: await shown() }));
    }
    for (const chip of ['error', 'error', 'ymd', 'ymd']) {  // on, then off
      filters.push(await timed(page, { click: `.chip[data-value="${chip}"]`, before: await shown() }));
    }
  }
  await page.evaluate(() => window.scrollTo(0, 0));
  await page.locator('body').click({ position: { x: 5, y: 5 } });
  const lastVisible = (p) => {
    const card = document.querySelector(`#cards .card[data-path="${CSS.escape(p)}"]`);
    if (!card) return false;
    const r = card.getBoundingClientRect();
    return r.bottom > 0 && r.top < window.innerHeight;
  };
  let presses = 0;
  const endStart = Date.now();
  while (!(await page.evaluate(lastVisible, lastPath)) && presses < 500) {
    await page.keyboard.press('End');
    presses++;
    try {
      await page.waitForFunction(lastVisible, lastPath, { timeout: 1500, polling: 50 });
    } catch { /* another press */ }
  }
  const toEnd = Date.now() - endStart;
  const cardsInPage = await page.$$eval('#cards .card', (c) => c.length);
  await context.close();
  return { load, search: median(searches), filter: median(filters), presses, toEnd, cardsInPage };
}

const browser = await chromium.launch({ executablePath: chromiumPath, headless: true,
  args: ['--no-sandbox', '--disable-gpu', '--disable-background-networking', '--no-first-run'] });
try {
  const lastPath = writeReport(path.join(scratch, 'page'));
  console.log(`report page, ${count} assets, 1280x800 (medians of 20 searches and 20 filter clicks)`);
  for (const driver of drivers) {
    const r = await measure(browser, driver, lastPath);
    console.log(`${driver}\n  first cards ${r.load} ms; search ${r.search.toFixed(0)} ms; filter ${r.filter.toFixed(0)} ms;` +
      ` last card after ${r.presses} End presses, ${r.toEnd} ms; ${r.cardsInPage} cards in the page then`);
  }
} finally {
  await browser.close();
}
