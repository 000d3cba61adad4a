// The report page in Debian's chromium, driven headless by Playwright, from
// file:// on a hand-written report: counts, a merge's missing shares, error
// cards, filters, search, links, the details panel and every thumbnail; the
// same on the report yassets makes of its test tree; then a 10,000-asset
// report, of which only the cards in view are drawn.
//   node report_page_browser.mjs DRIVER CHROMIUM TREE_MAKER   (YORVANE_SOURCE_DIR set)
import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import { createRequire } from 'node:module';
import os from 'node:os';
import path from 'node:path';
import { pathToFileURL } from 'node:url';

const [driver, chromiumPath, treeMaker] = process.argv.slice(2);
const yassets = path.resolve(path.dirname(driver), 'yassets');  // built beside the driver
const require = createRequire(path.join(process.env.YORVANE_SOURCE_DIR, 'tests/node/node_modules/'));
const { chromium } = require('playwright-core');
const { PNG } = require('pngjs');

const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'yassets-page-'));
process.on('exit', () => fs.rmSync(scratch, { recursive: true, force: true }));

function writePng(file, width, height, rgb) {
  const png = new PNG({ width, height });
  for (let i = 0; i < width * height; i++) png.data.set([...rgb, 255], i * 4);
  fs.mkdirSync(path.dirname(file), { recursive: true });
  fs.writeFileSync(file, PNG.sync.write(png));
}

// report.json and its thumbnails in DIR, then the page beside them.
function writeReport(dir, report, thumbnails) {
  fs.mkdirSync(dir, { recursive: true });
  for (const [i, name] of thumbnails.entries()) writePng(path.join(dir, name), 16 + i, 12, [40 * i, 120, 200]);
  fs.writeFileSync(path.join(dir, 'report.json'), JSON.stringify(report));
  execFileSync(driver, [path.join(dir, 'report.json'), path.join(dir, 'index.html')]);
  return pathToFileURL(path.join(dir, 'index.html')).href;
}

// --- the hand-written report

const modelInfo = (file, textures) => ({
  file, bytes: 5120,
  header: { name: 'hero', flags: 1, vertexWeights: true, boundsMin: [-1, -1, 0], boundsMax: [1, 1, 2.5],
    counts: { bones: 2, boneControllers: 0, attachments: 0, hitboxes: 1, sequences: 1, bodyParts: 1,
      textures: textures.length, skinFamilies: 1, skinReferences: textures.length, ragdollJoints: 0 } },
  bones: [{ index: 0, name: 'root', parent: -1, controllers: [-1, -1, -1, -1, -1, -1] },
    { index: 1, name: 'spine', parent: 0, controllers: [-1, -1, -1, -1, -1, -1] }],
  boneControllers: [],
  sequences: [{ index: 0, label: 'idle', activity: 1, activityName: 'ACT_IDLE', frames: 30, rate: 15,
    motionRemoved: '', boundsMin: [-1, -1, 0], boundsMax: [1, 1, 2.5], blendBlocks: 1, blends: [] }],
  bodyParts: [{ index: 0, name: 'body', base: 1, models: [{ choice: 0, drawn: true, levels: [
    { level: 0, distance: 0, positions: 120, normals: 120, tangents: 120, binormals: 120, meshes: 1, triangles: 200 }] }] }],
  lodDistances: [0],
  textures: textures.map((t, i) => ({ index: i, name: path.basename(t), diffuse: t, normal: 'default', gloss: 'default', refused: [] })),
  skinFamilies: [textures.map((_, i) => i)],
  attachments: [], hitboxes: [{ index: 0, bone: 1, boundsMin: [0, 0, 0], boundsMax: [1, 1, 1] }],
  ragdollJoints: [], collisionBytes: 0,
});
const textureInfo = { width: 64, height: 64, frames: 1, fps: 10, layout: 'rgba', flags: 'none' };
const finding = (level, code, message) => ({ level, code, message });
const asset = (p, status, fields) => ({
  path: p, kind: p.endsWith('.ymd') ? 'ymd' : 'ytx', bytes: 4096, hash: 'ab'.repeat(16), status,
  findings: [], info: p.endsWith('.ymd') ? modelInfo(p, []) : textureInfo, thumbnail: null, textures: [],
  seconds: 0.01, ...fields,
});

const hostile = 'diffuse map </script><script>window.injected = 1</script> <!--<script> refused';
const assets = [
  asset('broken/truncated.ymd', 'error', { info: null,
    findings: [finding('error', 'ymd.refused', 'model ends at byte 12 inside its header')] }),
  asset('characters/hero.ymd', 'warning', { thumbnail: 'thumbs/hero.png',
    info: modelInfo('characters/hero.ymd', ['characters/hero_skin.ytx', 'characters/hero_face.ytx']),
    findings: [finding('warning', 'texture.missing', 'hero_face.ytx: not found in characters/, textures/')],
    textures: [{ path: 'characters/hero_skin.ytx', thumbnail: 'thumbs/hero_skin.png', status: 'ok' },
      { path: 'characters/hero_face.ytx', thumbnail: null, status: 'warning' }] }),
  asset('characters/hero_skin.ytx', 'ok', { thumbnail: 'thumbs/hero_skin.png' }),
  asset('props/barrel.ymd', 'ok', { thumbnail: 'thumbs/barrel.png',
    textures: [{ path: 'props/wood.ytx', thumbnail: 'thumbs/wood.png', status: 'ok' }] }),
  asset('props/crate.ymd', 'error', { thumbnail: 'thumbs/crate.png',
    findings: [finding('error', 'texture.unshowable', hostile),
      finding('warning', 'pose.outside-bounds', 'sequence 0 frame 15 leaves its bounding box')],
    textures: [{ path: 'props/crate_broken.ytx', thumbnail: null, status: 'error' }] }),
  asset('props/crate_broken.ytx', 'error', { info: null,
    findings: [finding('error', 'ytx.refused', 'frame 0 colour plane: run past the frame end at byte 311')] }),
  asset('props/wood.ytx', 'ok', { thumbnail: 'thumbs/wood.png' }),
  asset('weird/Space & #hash, ü+%.ytx', 'warning', { thumbnail: 'thumbs/weird.png',
    findings: [finding('warning', 'texture.large', 'wider than the viewer shows')] }),
];
const tally = (key, value) => assets.filter((a) => a[key] === value).length;
const report = {
  schema: 1, tool: { name: 'yassets', version: '1.0.0' },
  options: { size: '160x120', render: true, strict: false }, roots: ['assets'],
  summary: { assets: assets.length, errors: tally('status', 'error'), warnings: tally('status', 'warning'),
    ok: tally('status', 'ok'), seconds: 2.5 },
  assets,
};
const thumbs = [...new Set(assets.flatMap((a) => [a.thumbnail, ...a.textures.map((t) => t.thumbnail)]).filter(Boolean))];
const smallUrl = writeReport(path.join(scratch, 'small'), report, thumbs);

// --- the browser

// Playwright gives the browser a fresh profile directory of its own. Each
// page gets a context (window) of its own: a tab behind another gets no
// animation frames, and clicks wait for them.
const browser = await chromium.launch({
  executablePath: chromiumPath, headless: true,
  args: ['--no-sandbox', '--disable-gpu', '--disable-background-networking', '--disable-component-update',
    '--disable-sync', '--no-first-run'],
});
const problems = [];
async function open(url) {
  const context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
  const page = await context.newPage();
  page.on('console', (m) => { if (m.type() === 'error') problems.push(`console: ${m.text()}`); });
  page.on('pageerror', (e) => problems.push(`page error: ${e.message}`));
  page.on('request', (r) => { if (!r.url().startsWith('file:')) problems.push(`network: ${r.url()}`); });
  page.on('requestfailed', (r) => problems.push(`failed: ${r.url()}`));
  await page.goto(url);
  return page;
}
const close = (page) => page.context().close();

// What a person sees of the view: the cards in order, the pressed filters,
// the search box and whether the "no asset matches" note shows. Given
// `want`, whether its fields are all seen. (Self-contained: it runs in the
// page, whose policy forbids evaluating strings.)
function viewOf(want) {
  const seen = {
    cards: [...document.querySelectorAll('#cards .card')].map((c) => c.dataset.path),
    pressed: [...document.querySelectorAll('.chip[aria-pressed="true"]')].map((c) => c.dataset.value),
    search: document.getElementById('search').value,
    empty: !document.getElementById('empty').hidden,
  };
  if (!want) return seen;
  return Object.keys(want).every((k) => JSON.stringify(seen[k]) === JSON.stringify(want[k]));
}
// Waits for exactly this view (the fields given); on time-out shows what is there.
async function expectView(page, expected, what) {
  try {
    await page.waitForFunction(viewOf, expected, { timeout: 20000, polling: 50 });
  } catch (error) {
    const seen = await page.evaluate(viewOf, null);
    for (const key of Object.keys(expected)) assert.deepEqual(seen[key], expected[key], `${what}: ${key}`);
    throw error;
  }
}
const expectCards = (page, cards, what) => expectView(page, { cards }, what);
// Every image of `selector` loads once scrolled into view (one round trip:
// the page scrolls to each image still loading as it is polled).
async function expectLoaded(page, selector, count, what) {
  const loaded = ({ selector, count }) => {
    const images = [...document.querySelectorAll(selector)];
    const waiting = images.filter((i) => !(i.complete && i.naturalWidth > 0));
    if (waiting.length) waiting[0].scrollIntoView();
    return images.length === count && !waiting.length;
  };
  try {
    await page.waitForFunction(loaded, { selector, count }, { timeout: 20000, polling: 50 });
  } catch (error) {
    const seen = await page.$$eval(selector, (images) => images.map((i) => `${i.getAttribute('src')}: ${i.naturalWidth}`));
    assert.fail(`${what}: ${count} images wanted, loaded: ${seen.join(', ')}; ${error.message}`);
  }
}
// The counts shown: the summary's by id, the chips' by value.
const countsOf = (page) => page.evaluate(() => Object.fromEntries([
  ...[...document.querySelectorAll('.count b')].map((b) => [b.id, b.textContent]),
  ...[...document.querySelectorAll('.chip')].map((c) => [c.dataset.value, c.querySelector('.n').textContent])]));
// The findings the details panel lists, as the report writes them.
const findingsOf = (page) => page.$$eval('#details .finding', (items) => items.map((li) => ({
  level: li.querySelector('.badge').textContent, code: li.querySelector('code').textContent,
  message: li.querySelector('.message').textContent })));
// Presses the chips of a case's filters and types its search.
async function applyCase(page, c) {
  const pressed = [...(c.status || []), ...(c.kind || [])];
  for (const value of pressed) await page.click(`.chip[data-value="${value}"]`);
  if (c.search) await page.fill('#search', c.search);
  return pressed;
}
const all = assets.map((a) => a.path);

async function countsAndThumbnails() {
  const page = await open(smallUrl);
  await expectCards(page, all, 'everything at first');

  // Counts: the summary as written, the chips from the assets themselves.
  const counts = await countsOf(page);
  assert.deepEqual(counts, {
    'count-assets': '8', 'count-errors': '3', 'count-warnings': '2', 'count-ok': '3', 'count-seconds': '2.50 s',
    error: '3', warning: '2', ok: '3', ymd: '4', ytx: '4' });
  assert.ok(await page.locator('#banner').isHidden(), 'no banner for a whole report');

  // An error card without a thumbnail shows its first error instead.
  const problems = await page.$$eval('#cards .card .thumb.problem', (boxes) => boxes.map((b) => ({
    path: b.closest('.card').dataset.path, code: b.querySelector('code').textContent,
    message: b.querySelector('.message').textContent })));
  assert.deepEqual(problems, assets.filter((a) => a.status === 'error' && !a.thumbnail).map((a) => ({
    path: a.path, code: a.findings[0].code, message: a.findings[0].message })));

  // Every thumbnail loads once scrolled to, lazily; assets without one show none.
  const withThumbnail = assets.filter((a) => a.thumbnail).length;
  assert.deepEqual(await page.$$eval('#cards .card img', (images) => images.map((i) => i.loading)),
    Array(withThumbnail).fill('lazy'));
  await expectLoaded(page, '#cards .card img', withThumbnail, 'card thumbnails');

  // A merge whose shares did not all finish says so above everything.
  const partial = page;
  await partial.goto(writeReport(path.join(scratch, 'partial'), { ...report, missingShards: ['1/4', '3/4'] }, thumbs));
  await expectCards(partial, all, 'the assets of the shares that finished');
  assert.equal(await partial.textContent('#count-missing'), '2');
  assert.match(await partial.textContent('#count-missing + span'), /shares missing/);
  assert.match(await partial.textContent('#count-assets + span'), /incomplete/);
  assert.match(await partial.locator('#banner').textContent(), /shares 1\/4, 3\/4 did not finish/);
  assert.ok(await partial.locator('#banner').isVisible());
  await close(partial);
}

const has = (text) => (a) => a.path.toLowerCase().includes(text);
const cases = [
  { status: ['error'], want: (a) => a.status === 'error' },
  { status: ['warning'], want: (a) => a.status === 'warning' },
  { status: ['ok'], want: (a) => a.status === 'ok' },
  { kind: ['ymd'], want: (a) => a.kind === 'ymd' },
  { kind: ['ytx'], want: (a) => a.kind === 'ytx' },
  { status: ['error', 'warning'], want: (a) => a.status !== 'ok' },
  { status: ['error'], kind: ['ytx'], want: (a) => a.status === 'error' && a.kind === 'ytx' },
  { kind: ['ymd', 'ytx'], want: () => true },
  { search: 'crate', want: has('crate') },
  { search: 'HERO   skin', want: (a) => a.path === 'characters/hero_skin.ytx' },
  { search: '#hash, ü+%', want: has('#hash, ü+%') },
  { search: 'crate', kind: ['ymd'], want: (a) => a.path === 'props/crate.ymd' },
  { search: 'no-such-asset', want: () => false },
];

// Filters and search, each from a fresh page; then the same view from its
// link alone, loaded afresh; and Clear.
async function filterCases() {
  const page = await open(smallUrl);
  for (const c of cases) {
    const what = JSON.stringify({ ...c, want: undefined });
    await page.goto(smallUrl);
    const pressed = await applyCase(page, c);
    const cards = assets.filter(c.want).map((a) => a.path);
    const view = { cards, pressed, search: c.search || '', empty: cards.length === 0 };
    await expectView(page, view, what);
    const link = page.url();
    await page.goto('about:blank');
    await page.goto(link);
    await expectView(page, view, `${what} from its link`);
  }
  await page.click('#clear');
  await expectView(page, { cards: all, pressed: [], search: '', empty: false }, 'cleared');
  await close(page);
}

async function detailsPanel() {
  // A model's details: its findings word for word, its textures with their
  // thumbnails, its information as sections rather than JSON.
  const page = await open(smallUrl);
  await page.click('.card[data-path="props/crate.ymd"]');
  await page.waitForSelector('#details:not([hidden])');
  assert.equal(await page.textContent('#d-title'), 'props/crate.ymd');
  const findings = await findingsOf(page);
  assert.deepEqual(findings, assets.find((a) => a.path === 'props/crate.ymd').findings);
  assert.equal(await page.evaluate(() => window.injected), undefined);
  assert.deepEqual(await page.$$eval('#details .texture', (t) => t.map((x) => x.dataset.path)), ['props/crate_broken.ytx']);
  await close(page);

  const heroUrl = smallUrl + '#asset=characters/hero.ymd';
  const hero = await open(heroUrl);
  await hero.waitForSelector('#details:not([hidden])');
  assert.equal(await hero.textContent('#d-title'), 'characters/hero.ymd');
  assert.equal(await hero.locator('.card.open').getAttribute('data-path'), 'characters/hero.ymd');
  const sections = await hero.$$eval('#details details.section > summary', (s) => s.map((x) => x.textContent));
  for (const title of ['Header', 'Bones (2)', 'Sequences (1)', 'Body parts (1)', 'Textures (2)', 'Skin families (1)']) {
    assert.ok(sections.includes(title), `section ${title} in ${sections}`);
  }
  const panelText = await hero.textContent('#details');
  assert.ok(!panelText.includes('{"') && !panelText.includes('":'), 'no raw JSON in the panel');
  assert.ok(panelText.includes('ACT_IDLE') && panelText.includes('spine'), 'values of the document shown');
  assert.deepEqual(await hero.$$eval('#details .texture', (t) => t.map((x) => x.dataset.path)),
    ['characters/hero_skin.ytx', 'characters/hero_face.ytx']);
  await expectLoaded(hero, '#details img', 2, 'details thumbnails');
  // A texture of the model opens its own details; Escape closes the panel.
  await hero.click('#details .texture[data-path="characters/hero_skin.ytx"]');
  await hero.waitForFunction(() => document.getElementById('d-title').textContent === 'characters/hero_skin.ytx');
  await hero.keyboard.press('Escape');
  await hero.waitForSelector('#details', { state: 'hidden' });
  assert.ok(!hero.url().includes('asset='), hero.url());
  await hero.goBack();
  await hero.waitForFunction(() => document.getElementById('d-title').textContent === 'characters/hero_skin.ytx');
  await close(hero);

}

// The report yassets writes for its test tree (a model per problem, shared
// and missing textures, links that loop or dangle) and a folder it cannot
// list, checked against its own report.json: the counts, each filter and a
// search, every asset's findings in its details panel and every thumbnail.
async function generatedTree() {
  // With a folder yassets cannot list. Permissions do not stop root: run as
  // root (CI), yassets runs as nobody, on a tree open to it but that folder.
  const base = path.join(scratch, 'generated');
  const locked = path.join(base, 'tree', 'locked');
  const dir = path.join(base, 'made', 'report');
  fs.chmodSync(scratch, 0o755);
  fs.mkdirSync(path.dirname(dir), { recursive: true });
  fs.chmodSync(base, 0o755);
  fs.chmodSync(path.dirname(dir), 0o777);
  execFileSync(treeMaker, [path.join(base, 'tree')]);
  fs.mkdirSync(locked);
  fs.copyFileSync(path.join(base, 'tree', 'shared', 'a.ymd'), path.join(locked, 'hidden.ymd'));
  fs.chmodSync(locked, 0);
  // Run inside the scratch folder so that the paths, and so the searches,
  // hold nothing but the tree's own names. Errors found exit with 1.
  const argv = [yassets, 'check', 'tree', '-j', '2', '--no-cache', '--no-progress', '--report', dir];
  if (process.geteuid() === 0) argv.unshift('setpriv', '--reuid=65534', '--regid=65534', '--clear-groups');
  const run = spawnSync(argv[0], argv.slice(1), { cwd: base, encoding: 'utf8' });
  fs.chmodSync(locked, 0o755);
  assert.equal(run.status, 1, `yassets on the tree: ${run.error || run.stderr}`);
  const made = JSON.parse(fs.readFileSync(path.join(dir, 'report.json'), 'utf8'));
  const madeAssets = made.assets;
  const tallyOf = (key, value) => madeAssets.filter((a) => a[key] === value).length;
  assert.deepEqual(madeAssets.filter((a) => a.kind === 'dir').map((a) => a.path), ['tree/locked']);
  // Every filter below has cards to show and cards to hide.
  for (const [key, value] of [['status', 'error'], ['status', 'warning'], ['status', 'ok'], ['kind', 'ymd'], ['kind', 'ytx']]) {
    assert.ok(tallyOf(key, value) > 0 && tallyOf(key, value) < madeAssets.length, `${key} ${value} in the tree`);
  }
  const url = pathToFileURL(path.join(dir, 'index.html')).href;
  const page = await open(url);
  const every = madeAssets.map((a) => a.path);
  await expectCards(page, every, 'every asset of the tree');

  const { 'count-seconds': seconds, ...counts } = await countsOf(page);
  assert.ok(seconds, 'the run time shown');
  const { summary } = made;
  assert.deepEqual(counts, Object.fromEntries(Object.entries({
    'count-assets': summary.assets, 'count-errors': summary.errors, 'count-warnings': summary.warnings,
    'count-ok': summary.ok, error: tallyOf('status', 'error'), warning: tallyOf('status', 'warning'),
    ok: tallyOf('status', 'ok'), ymd: tallyOf('kind', 'ymd'), ytx: tallyOf('kind', 'ytx') }).map(([k, v]) => [k, String(v)])));
  assert.equal(summary.assets, madeAssets.length);

  const withThumbnail = madeAssets.filter((a) => a.thumbnail).length;
  assert.ok(withThumbnail > 0 && withThumbnail < madeAssets.length, 'assets with and without thumbnails');
  await expectLoaded(page, '#cards .card img', withThumbnail, 'card thumbnails of the tree');

  // The cards a view shows, by the page's rules read plainly: any pressed
  // value of a filter, every search word within the path, case aside.
  const shows = (c) => (a) => (!c.status || c.status.includes(a.status)) && (!c.kind || c.kind.includes(a.kind)) &&
    (c.search || '').toLowerCase().split(/\s+/).filter(Boolean).every((w) => a.path.toLowerCase().includes(w));
  const treeCases = [
    { status: ['error'] }, { status: ['warning'] }, { status: ['ok'] }, { kind: ['ymd'] }, { kind: ['ytx'] },
    { search: 'SHARED/' }, { search: 'walker .ytx' }, { search: 'shared/', kind: ['ytx'], status: ['error'] },
  ];
  for (const c of treeCases) {
    await page.click('#clear');
    await expectView(page, { cards: every, pressed: [], search: '' }, 'tree: cleared');
    const pressed = await applyCase(page, c);
    const cards = madeAssets.filter(shows(c)).map((a) => a.path);
    assert.ok(cards.length > 0 && cards.length < every.length, `${JSON.stringify(c)} shows some`);
    await expectView(page, { cards, pressed, search: c.search || '' }, `tree: ${JSON.stringify(c)}`);
  }

  // Each asset with findings: its panel opens on a click and lists them word
  // for word; Escape closes it (a click waits for the card to show).
  await page.click('#clear');
  const found = madeAssets.filter((a) => a.findings.length);
  assert.ok(found.length > 0);
  // A click shows its card's panel once the page has handled it.
  const openDetails = async (path) => {
    await page.click(`.card[data-path="${path}"]`);
    await page.waitForFunction((p) => !document.getElementById('details').hidden &&
      document.getElementById('d-title').textContent === p, path);
  };
  for (const a of found) {
    await openDetails(a.path);
    const findings = await findingsOf(page);
    assert.deepEqual(findings, a.findings, `findings of ${a.path}`);
    await page.keyboard.press('Escape');
  }
  // The model with the most textures: its own and its textures' thumbnails.
  const model = madeAssets.filter((a) => a.kind === 'ymd')
    .reduce((best, a) => (a.textures.length > best.textures.length ? a : best));
  await openDetails(model.path);
  assert.deepEqual(await page.$$eval('#details .texture', (t) => t.map((x) => x.dataset.path)),
    model.textures.map((t) => t.path));
  const images = [model.thumbnail, ...model.textures.map((t) => t.thumbnail)].filter(Boolean).length;
  await expectLoaded(page, '#details img', images, `details thumbnails of ${model.path}`);
  await close(page);
}

// The text of each line `selector`'s element is drawn on, as a person reads it.
const linesOf = (page, selector) => page.$eval(selector, (node) => {
  const range = document.createRange();
  const lines = [];
  let top = null;
  for (const text of [...node.childNodes].filter((n) => n.nodeType === Node.TEXT_NODE)) {
    for (let i = 0; i < text.length; i++) {
      range.setStart(text, i);
      range.setEnd(text, i + 1);
      const y = Math.round(range.getBoundingClientRect().top);
      if (y !== top) { lines.push(''); top = y; }
      lines[lines.length - 1] += text.data[i];
    }
  }
  return lines;
});

async function largeReport() {
  // 10,000 assets: the count is whole, only the cards in view are drawn,
  // the last card is one End away, a search or filter shows its cards, a
  // link opens a card far down; long paths wrap after their slashes.
  const many = [];
  const name = (i) => `gen/vegetation/conifers/${String(i).padStart(5, '0')}.${i % 3 ? 'ytx' : 'ymd'}`;
  for (let i = 0; i < 10000; i++) {
    const kind = i % 3 ? 'ytx' : 'ymd';
    many.push(asset(name(i), ['ok', 'warning', 'error'][i % 3],
      { thumbnail: `thumbs/t${i % 4}.png`, info: kind === 'ymd' ? modelInfo('x.ymd', []) : textureInfo }));
  }
  const bigUrl = writeReport(path.join(scratch, 'big'), { ...report, assets: many,
    summary: { ...report.summary, assets: many.length } }, ['thumbs/t0.png', 'thumbs/t1.png', 'thumbs/t2.png', 'thumbs/t3.png']);
  const big = await open(bigUrl);
  await big.locator('#cards .card').first().waitFor();
  assert.equal(await big.textContent('#count-assets'), '10000');
  assert.equal(await big.getAttribute('#shown', 'data-count'), '10000');
  assert.ok(await big.$$eval('#cards .card', (c) => c.length) < 100, 'only the cards in view are drawn');
  await expectLoaded(big, '#cards .card:nth-child(-n+4) img', 4, 'first thumbnails of the large report');
  const lines = await linesOf(big, `.card[data-path="${name(0)}"] .path`);
  assert.ok(lines.length > 1 && lines.slice(0, -1).every((l) => l.endsWith('/')), `wrapped at slashes: ${lines}`);
  assert.equal(lines.join(''), name(0));

  // One End press brings the last card into view.
  const inView = (p) => {
    const card = document.querySelector(`#cards .card[data-path="${p}"]`);
    const r = card && card.getBoundingClientRect();
    return !!r && r.top >= 0 && r.bottom <= window.innerHeight;
  };
  await big.locator('#meta').click();
  await big.keyboard.press('End');
  await big.waitForFunction(inView, name(9999));

  await big.fill('#search', '09999');
  await expectCards(big, [name(9999)], 'search in the large report');
  await big.click('#clear');
  await big.click('.chip[data-value="error"]');
  await big.waitForFunction(() => document.getElementById('shown').textContent === '3333 of 10000 assets');
  assert.equal(await big.getAttribute('#cards .card >> nth=0', 'data-path'), name(2));

  // A link to a card far down, opened afresh, shows that card, outlined, and its details.
  const far = big;
  await far.goto('about:blank');
  await far.goto(`${bigUrl}#asset=${name(9000)}`);
  await far.waitForFunction(inView, name(9000));
  await far.waitForSelector('#details:not([hidden])');
  assert.equal(await far.locator('.card.open').getAttribute('data-path'), name(9000));
  await close(far);
}

// A report the tool makes itself with --previews (the sample walker and its
// textures): the model's card plays its preview while hovered or focused and
// shows its still otherwise; no preview is asked for before.
async function previewOnHover() {
  const dir = path.join(scratch, 'previews');
  execFileSync(yassets, ['check', path.join(process.env.YORVANE_SOURCE_DIR, 'samples/models'), '--previews',
    '--size', '64x48', '--no-cache', '--no-progress', '--report', dir], { stdio: 'pipe' });
  const made = JSON.parse(fs.readFileSync(path.join(dir, 'report.json'), 'utf8'));
  const moving = made.assets.filter((a) => a.preview);
  assert.deepEqual(moving.map((a) => path.basename(a.path)), ['walker.ymd']);
  const walker = moving[0];
  const page = await open(pathToFileURL(path.join(dir, 'index.html')).href);
  await expectLoaded(page, '#cards .card img', made.assets.length, 'thumbnails of the made report');
  assert.equal(await page.$$eval('img', (images) => images.filter((i) => i.src.endsWith('.webp')).length), 0,
    'no preview before a hover');
  const card = page.locator(`.card[data-path="${walker.path}"]`);
  const showing = (want, what) => page.waitForFunction(({ where, want }) => {
    const img = document.querySelector(`.card[data-path="${CSS.escape(where)}"] .thumb img`);
    return img.getAttribute('src') === want && img.complete && img.naturalWidth > 0;
  }, { where: walker.path, want }, { timeout: 20000, polling: 50 }).catch(async (error) => {
    const src = await card.locator('.thumb img').getAttribute('src');
    assert.fail(`${what}: ${want} wanted, ${src} shown; ${error.message}`);
  });
  await card.hover();
  await showing(walker.preview, 'hovered');
  await page.mouse.move(1, 1);  // onto the header
  await showing(walker.thumbnail, 'left');
  await card.focus();
  await showing(walker.preview, 'focused');
  await card.blur();
  await showing(walker.thumbnail, 'blurred');
  // A texture's card has no preview: hovering leaves its still.
  const texture = made.assets.find((a) => a.kind === 'ytx');
  await page.locator(`.card[data-path="${texture.path}"]`).hover();
  await card.hover();
  await showing(walker.preview, 'hovered again');
  assert.equal(await page.locator(`.card[data-path="${texture.path}"] .thumb img`).getAttribute('src'), texture.thumbnail);
  await close(page);
}

async function baselineComparison() {
  // A report made against a baseline: the changed model's old, new and diff
  // images side by side and a slider that wipes between old and new; new
  // and removed models listed; the changed filter shows the changed only.
  const view = { view: 'thumbnail', image: 'thumbs/hero.png', baseline: 'baseline/hero.png', diff: 'diffs/hero.png',
    width: 16, height: 12, pixels: 192, differing: 40, ratio: 40 / 192, antiAliasing: 3, largestDistance: 0.6,
    largestAt: [2, 3], changedRegion: { x: 1, y: 1, width: 8, height: 6 }, tolerance: 0.1, maxDiffRatio: 0.001, pass: false };
  const compared = (changed, views) => ({ baseline: 'compared', changed, views });
  const models = [
    asset('characters/hero.ymd', 'warning', { thumbnail: 'thumbs/hero.png', comparison: compared(true, [view]),
      findings: [finding('warning', 'render.changed', '1 of 1 renders differ from the baseline')] }),
    asset('props/barrel.ymd', 'ok', { thumbnail: 'thumbs/barrel.png',
      comparison: compared(false, [{ ...view, image: 'thumbs/barrel.png', baseline: null, diff: null, differing: 0, pass: true }]) }),
    asset('props/added.ymd', 'ok', { thumbnail: 'thumbs/added.png', comparison: { baseline: 'new', changed: false, views: [] } }),
  ];
  const url = writeReport(path.join(scratch, 'baseline'), { ...report, assets: models,
    summary: { ...report.summary, assets: 3, errors: 0, warnings: 1, ok: 2 },
    baseline: { report: 'old-report', tolerance: 0.1, maxDiffRatio: 0.001, sequences: false,
      changed: ['characters/hero.ymd'], new: ['props/added.ymd'], removed: ['props/gone.ymd'] } },
  ['thumbs/hero.png', 'thumbs/barrel.png', 'thumbs/added.png', 'baseline/hero.png', 'diffs/hero.png']);
  const page = await open(url);
  await expectCards(page, models.map((a) => a.path), 'every model');
  assert.equal(await page.textContent('#count-changed'), '1');
  assert.match(await page.textContent('#baseline-line'), /1 changed, 1 new, 1 removed/);
  assert.ok((await page.textContent('#baseline-line details')).includes('props/gone.ymd'));
  await page.click('.chip[data-value="changed"]');
  await expectView(page, { cards: ['characters/hero.ymd'], pressed: ['changed'] }, 'changed only');
  await page.click('.chip[data-value="changed"]');
  await page.click('.chip[data-value="new"]');
  await expectView(page, { cards: ['props/added.ymd'], pressed: ['new'] }, 'new only');

  await page.click('.card[data-path="props/added.ymd"]');
  await page.locator('#details .comparison', { hasText: 'New: the baseline has no such model' }).waitFor();
  await page.click('#d-close');
  await page.click('.chip[data-value="new"]');
  await page.click('.card[data-path="characters/hero.ymd"]');
  const block = page.locator('#details .compare[data-view="thumbnail"]');
  await block.waitFor();
  assert.deepEqual(await block.locator('.trio img').evaluateAll((i) => i.map((x) => x.getAttribute('src'))),
    ['baseline/hero.png', 'thumbs/hero.png', 'diffs/hero.png']);
  await expectLoaded(page, '#details .compare img', 5, 'old, new, diff and the wipe pair');
  // The slider uncovers the new image: at 20 % the old one covers a fifth.
  const covered = () => block.locator('.wipe .old').evaluate((img) => {
    const clip = getComputedStyle(img).clipPath;
    return clip;
  });
  assert.match(await covered(), /inset\(0px 50%/);
  await block.locator('.wipe input[type=range]').fill('20');
  assert.match(await covered(), /inset\(0px 80%/);
  assert.ok((await block.textContent()).includes('40 of 192 pixels differ'));
  await close(page);
}

try {
  // One page at a time: the machine running the tests has few cores.
  for (const part of [countsAndThumbnails, filterCases, detailsPanel, generatedTree, largeReport, previewOnHover, baselineComparison]) await part();
  assert.deepEqual(problems, [], 'no console error, page error, network use or failed load');
} finally {
  await browser.close();
}
console.log('report page: all checks passed');
