// Counts differing pixels of PNG pairs with npm's pixelmatch, an outside
// reference for ymdtool compare. Prints one JSON array of counts.
//   node pixelmatch_count.mjs NODE_MODULES THRESHOLD A.png B.png [A2.png B2.png ...]
// With THRESHOLD "bench:N", times N runs of the first pair instead and
// prints [CPU, wall] milliseconds per comparison (PNG decoding excluded).
import { createRequire } from 'node:module';
import { readFileSync } from 'node:fs';
import { pathToFileURL } from 'node:url';
import { join, resolve } from 'node:path';

const [given, threshold, ...files] = process.argv.slice(2);
const modules = resolve(given);
const require = createRequire(join(modules, 'noop.js'));
const { PNG } = require('pngjs');
const pixelmatch = (await import(pathToFileURL(join(modules, 'pixelmatch', 'index.js')))).default;

const read = (path) => PNG.sync.read(readFileSync(path));
if (threshold.startsWith('bench:')) {
  const runs = Number(threshold.slice(6));
  const a = read(files[0]), b = read(files[1]);
  const options = { threshold: 0.1 };
  pixelmatch(a.data, b.data, null, a.width, a.height, options);  // compiled before timing
  const start = process.cpuUsage(), wall = process.hrtime.bigint();
  for (let i = 0; i < runs; ++i) pixelmatch(a.data, b.data, null, a.width, a.height, options);
  const used = process.cpuUsage(start), elapsed = Number(process.hrtime.bigint() - wall) / 1e6;
  console.log(JSON.stringify([(used.user + used.system) / 1e3 / runs, elapsed / runs]));
} else {
  const counts = [];
  for (let i = 0; i + 1 < files.length; i += 2) {
    const a = read(files[i]), b = read(files[i + 1]);
    counts.push(pixelmatch(a.data, b.data, null, a.width, a.height, { threshold: Number(threshold) }));
  }
  console.log(JSON.stringify(counts));
}
