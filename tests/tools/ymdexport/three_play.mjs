// Loads a .glb with three.js's GLTFLoader in headless Chromium (Debian's,
// driven by playwright-core) and plays each animation by name, half way.
// Prints one JSON object: the animation names, the skinned meshes and their
// joint counts, for each animation how far (radians) its bones turned from
// the rest pose, and every console error or page error seen.
//   node three_play.mjs NODE_MODULES FILE.glb
import { mkdtemp, readFile, rm } from 'node:fs/promises';
import { createServer } from 'node:http';
import { createRequire } from 'node:module';
import os from 'node:os';
import path from 'node:path';

const [modules, model] = process.argv.slice(2);
const require = createRequire(path.join(modules, 'index.js'));
const { chromium } = require('playwright-core');
const threeRoot = path.join(modules, 'three');

const page = `<!doctype html><meta charset="utf-8"><link rel="icon" href="data:,">
<script type="importmap">{"imports": {"three": "/three/build/three.module.js"}}</script>
<script type="module">
import * as THREE from 'three';
import { GLTFLoader } from '/three/examples/jsm/loaders/GLTFLoader.js';
const gltf = await new GLTFLoader().loadAsync('/model.glb');
const skinned = [];
gltf.scene.traverse((o) => { if (o.isSkinnedMesh) skinned.push({ name: o.name, joints: o.skeleton.bones.length }); });
const bones = [];
gltf.scene.traverse((o) => { if (o.isBone) bones.push(o); });
const rest = bones.map((b) => b.quaternion.clone());
const turned = {};
for (const name of gltf.animations.map((a) => a.name)) {
  const mixer = new THREE.AnimationMixer(gltf.scene);
  const clip = THREE.AnimationClip.findByName(gltf.animations, name);
  mixer.clipAction(clip).play();
  mixer.update(clip.duration / 2);
  turned[name] = Math.max(0, ...bones.map((b, i) => b.quaternion.angleTo(rest[i])));
  mixer.stopAllAction();
  bones.forEach((b, i) => b.quaternion.copy(rest[i]));
}
window.result = { animations: gltf.animations.map((a) => a.name), skinned, turned };
</script>`;

const server = createServer(async (request, response) => {
  try {
    const url = decodeURIComponent(new URL(request.url, 'http://localhost').pathname);
    let body, type = 'text/html';
    if (url === '/') body = page;
    else if (url === '/model.glb') [body, type] = [await readFile(model), 'model/gltf-binary'];
    else if (url.startsWith('/three/') && !url.includes('..'))
      [body, type] = [await readFile(path.join(threeRoot, url.slice(7))), 'text/javascript'];
    else throw new Error('not found');
    response.writeHead(200, { 'content-type': type });
    response.end(body);
  } catch {
    response.writeHead(404);
    response.end();
  }
});
await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
const profile = await mkdtemp(path.join(os.tmpdir(), 'ymdexport-chromium-'));
const errors = [];
let context;
try {
  context = await chromium.launchPersistentContext(profile, {
    executablePath: '/usr/bin/chromium',
    headless: true,
    args: ['--headless', '--no-sandbox', '--disable-gpu', '--disable-background-networking',
           '--disable-component-update', '--disable-sync', '--no-first-run'],
  });
  const tab = context.pages()[0] ?? (await context.newPage());
  tab.on('console', (m) => { if (m.type() === 'error') errors.push(m.text()); });
  tab.on('pageerror', (e) => errors.push(String(e)));
  await tab.goto(`http://127.0.0.1:${server.address().port}/`);
  const handle = await tab.waitForFunction(() => window.result, null, { timeout: 60000 });
  console.log(JSON.stringify({ ...(await handle.jsonValue()), errors }));
} catch (error) {
  console.log(JSON.stringify({ errors: [...errors, String(error)] }));
} finally {
  await context?.close();
  server.close();
  await rm(profile, { recursive: true, force: true });
}
