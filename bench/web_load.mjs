// First load of the web client on loopback: from the start of navigation to the first page
// rendered into #main, with a cold browser cache each time (HTML, scripts, styles, fonts).
// Usage: node bench/web_load.mjs <launcher executable>... [runs]
// With several executables (say the build before a change and the one after) each run loads
// every one of them in turn, the order alternating from run to run, so a busy spell of the
// machine falls on all of them alike.
import { spawn } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import os from 'node:os';
import path from 'node:path';

import { CHROMIUM, CHROMIUM_ARGS } from '../tests/e2e/chromium.mjs';

const require = createRequire(new URL('../tests/e2e/package.json', import.meta.url));
const { chromium } = require('playwright-core');

const args = process.argv.slice(2);
const runs = /^\d+$/.test(args.at(-1) ?? '') ? Number(args.pop()) : 15;
if (!args.length) {
  console.error('usage: node bench/web_load.mjs <launcher executable>... [runs]');
  process.exit(2);
}

// One launcher per executable, each on a data folder and port of its own.
const targets = args.map((exe, i) => {
  const dir = mkdtempSync(path.join(os.tmpdir(), 'tavro-webload-'));
  const port = 47394 + i;
  writeFileSync(path.join(dir, 'settings.json'), JSON.stringify({ port, uiLang: 'ru' }));
  const proc = spawn(exe, [], { env: { ...process.env, TAVRO_DATA: dir, TAVRO_NO_WINDOW: '1' }, stdio: 'ignore' });
  return { exe, dir, port, proc, times: [] };
});
await new Promise((r) => setTimeout(r, 800));
for (const t of targets) t.token = JSON.parse(readFileSync(path.join(t.dir, 'settings.json'), 'utf8')).token;

const browser = await chromium.launch({ executablePath: CHROMIUM, args: CHROMIUM_ARGS });

async function load(t, first) {
  const context = await browser.newContext({ viewport: { width: 1280, height: 820 } });
  const page = await context.newPage();
  // Marks the moment a page first lands in #main, measured from the navigation's start, and
  // reports it through the console once the fonts are in too: the bench sends nothing to the
  // page while it loads, so its own scripts take no time from the page.
  await page.addInitScript(() => {
    new MutationObserver((_, obs) => {
      if (!document.querySelector('#main [data-page]')) return;
      const first = performance.now();
      obs.disconnect();
      document.fonts.ready.then(() => {
        const files = performance.getEntriesByType('resource').filter((e) => e.startTime < first).length + 1;
        const fonts = [...document.fonts].filter((f) => f.status === 'loaded').map((f) => f.family);
        console.log('tavro-first-page ' + JSON.stringify({ first, files, fonts }));
      });
    }).observe(document, { subtree: true, childList: true });
  });
  const reported = new Promise((resolve) => page.on('console', (msg) => {
    if (msg.text().startsWith('tavro-first-page ')) resolve(JSON.parse(msg.text().slice(17)));
  }));
  await page.goto(`http://127.0.0.1:${t.port}/?t=${t.token}#/play`, { waitUntil: 'commit' });
  const { first: firstPage, files, fonts } = await reported;
  if (first) console.log(`${t.exe}: fonts loaded: ${fonts.join(', ')}; ${files} requests before the first page`);
  t.times.push(firstPage);
  await context.close();
}

for (let i = 0; i < runs; i++) {
  const order = i % 2 ? [...targets].reverse() : targets;
  for (const t of order) await load(t, i === 0);
}
await browser.close();
for (const t of targets) {
  t.proc.kill();
  rmSync(t.dir, { recursive: true, force: true });
  const times = t.times.sort((a, b) => a - b);
  const q = (p) => times[Math.min(times.length - 1, Math.floor(p * times.length))].toFixed(1);
  console.log(`${t.exe}: first_render_ms median ${q(0.5)} p90 ${q(0.9)} max ${times.at(-1).toFixed(1)} (runs ${runs})`);
}
