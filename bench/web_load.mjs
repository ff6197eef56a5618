// First load of the web client on loopback: from the start of navigation to the first page
// rendered into #main, with a cold browser cache each time (HTML, scripts, styles, fonts).
// Usage: node bench/web_load.mjs <launcher executable> [runs]
import { spawn } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import os from 'node:os';
import path from 'node:path';

const require = createRequire(new URL('../tests/e2e/package.json', import.meta.url));
const { chromium } = require('playwright-core');

const [exe, runsArg] = process.argv.slice(2);
const runs = Number(runsArg) || 15;
const dir = mkdtempSync(path.join(os.tmpdir(), 'tavro-webload-'));
const port = 47394;
writeFileSync(path.join(dir, 'settings.json'), JSON.stringify({ port, uiLang: 'ru' }));
const launcher = spawn(exe, [], { env: { ...process.env, TAVRO_DATA: dir, TAVRO_NO_WINDOW: '1' }, stdio: 'ignore' });
await new Promise((r) => setTimeout(r, 800));
const { token } = JSON.parse(readFileSync(path.join(dir, 'settings.json'), 'utf8'));

const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args: ['--headless', '--no-sandbox', '--disable-gpu',
  '--disable-quic', '--no-first-run', '--disable-background-networking', '--disable-component-update', '--disable-sync'] });
const times = [];
for (let i = 0; i < runs; i++) {
  const context = await browser.newContext({ viewport: { width: 1280, height: 820 } });
  const page = await context.newPage();
  // Marks the moment a page first lands in #main, measured from the navigation's start.
  await page.addInitScript(() => {
    new MutationObserver((_, obs) => {
      if (document.querySelector('#main [data-page]')) { window.firstPage = performance.now(); obs.disconnect(); }
    }).observe(document, { subtree: true, childList: true });
  });
  await page.goto(`http://127.0.0.1:${port}/?t=${token}#/play`);
  await page.waitForFunction(() => window.firstPage !== undefined && document.fonts.status === 'loaded');
  const { first, fonts } = await page.evaluate(async () => ({
    first: window.firstPage,
    fonts: [...document.fonts].filter((f) => f.status === 'loaded').map((f) => f.family),
  }));
  if (i === 0) console.log(`fonts loaded: ${fonts.join(', ')}`);
  times.push(first);
  await context.close();
}
await browser.close();
launcher.kill();
rmSync(dir, { recursive: true, force: true });
times.sort((a, b) => a - b);
const q = (p) => times[Math.min(times.length - 1, Math.floor(p * times.length))].toFixed(1);
console.log(`first_render_ms median ${q(0.5)} p90 ${q(0.9)} max ${times[times.length - 1].toFixed(1)} (runs ${runs})`);
