#!/usr/bin/env node
// Checks that the running Node.js satisfies the `engines.node` of every package
// pinned in package-lock.json, so that set-up names the gap in one line instead
// of a test failing later inside a package. Only the ">=X.Y.Z" form is used by
// the pinned packages; any other form is reported as not understood.
'use strict';
const fs = require('fs');
const path = require('path');

const usage = 'usage: check_node_version.cjs [--help]\n' +
    'Exits 0 when this Node.js satisfies every engines.node of tests/node/package-lock.json,\n' +
    'otherwise prints one line naming the packages and the versions they need, and exits 1.\n';

function parseVersion(text) {
  const m = /^v?(\d+)(?:\.(\d+))?(?:\.(\d+))?$/.exec(text.trim());
  return m ? [Number(m[1]), Number(m[2] || 0), Number(m[3] || 0)] : null;
}

function atLeast(have, need) {
  for (let i = 0; i < 3; ++i) {
    if (have[i] !== need[i]) return have[i] > need[i];
  }
  return true;
}

function main(argv) {
  if (argv.length === 1 && argv[0] === '--help') {
    process.stdout.write(usage);
    return 0;
  }
  if (argv.length !== 0) {
    process.stderr.write(`check_node_version: unknown argument '${argv[0]}'\n` + usage);
    return 2;
  }
  const lock = JSON.parse(fs.readFileSync(path.join(__dirname, 'package-lock.json'), 'utf8'));
  const have = parseVersion(process.version);
  const unmet = [];
  for (const [where, entry] of Object.entries(lock.packages || {})) {
    const range = entry.engines && entry.engines.node;
    if (!where || !range) continue;
    const name = `${where.replace(/^.*node_modules\//, '')} ${entry.version}`;
    const m = /^>=\s*(\S+)$/.exec(range.trim());
    const need = m && parseVersion(m[1]);
    if (!need) unmet.push(`${name} (node "${range}", not understood)`);
    else if (!atLeast(have, need)) unmet.push(`${name} (node ${range})`);
  }
  if (unmet.length === 0) return 0;
  process.stderr.write(`setup: Node.js ${process.version} is too old for the tests' packages: ` +
                       `${unmet.join(', ')}; install a newer nodejs from the package archive\n`);
  return 1;
}

process.exitCode = main(process.argv.slice(2));
