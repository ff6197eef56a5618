// The frame every page lives in: boot with the token from the address, the navigation, the
// access wall when the token is wrong or missing, every page at desktop and phone sizes, and the
// module preloads that keep the first load free of a waterfall.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';
import { fileURLToPath } from 'node:url';

import { assertNoConsoleErrors, newPage, openRoute, screenshot, useLauncherAndBrowser, waitForTask } from './harness.mjs';

const ROUTES = ['play', 'catalog', 'servers', 'account', 'phone', 'settings'];
// The browser's own console line about the refused token is expected on the access wall.
const REFUSED = /status of 401/;

const env = useLauncherAndBrowser();

test('the token from the address opens the page it names', async () => {
  const page = await newPage(env.browser);
  await page.goto(`${env.launcher.url}/?t=${env.launcher.token}#/servers`);
  await page.locator('#main [data-page="servers"]').waitFor();

  assert.equal(await page.evaluate(() => localStorage.getItem('tavro-token')), env.launcher.token);
  const address = new URL(page.url());
  assert.deepEqual([address.pathname, address.search, address.hash], ['/', '', '#/servers']);

  for (const id of ['nav', 'main', 'taskdock', 'account-chip', 'toasts'])
    assert.equal(await page.locator(`#${id}`).count(), 1, `#${id}`);
  for (const route of ROUTES)
    assert.equal(await page.locator(`#nav a[href="#/${route}"]`).count(), 1, `nav entry #/${route}`);
  assert.deepEqual(await page.locator('#nav a.active').evaluateAll((as) => as.map((a) => a.getAttribute('href'))), [
    '#/servers',
  ]);

  await screenshot(page, 'servers-1280.png');
  assertNoConsoleErrors(page);
});

const WALL_CASES = [
  { what: 'a wrong token', address: '/?t=wrong', shot: 'access-wrong-token-1280.png' },
  { what: 'no token and nothing stored', address: '/', shot: 'access-no-token-1280.png' },
];

for (const c of WALL_CASES) {
  test(`the access wall stands with ${c.what}`, async () => {
    const page = await newPage(env.browser);
    await page.goto(env.launcher.url + c.address);
    await page.locator('#main').getByRole('heading', { name: 'Нет доступа' }).waitFor();
    await screenshot(page, c.shot);
    assertNoConsoleErrors(page, { allow: [REFUSED] });
  });
}

test('every page renders at desktop and phone sizes', async () => {
  const { instance, taskId } = await env.launcher.api('POST', '/api/instances', { name: 'Мир', mcVersion: '1.20.1', loader: 'vanilla', loaderVersion: '' });
  await waitForTask(env.launcher, taskId);
  const routes = [...ROUTES, `instance/${encodeURIComponent(instance.id)}`];
  for (const [width, height] of [[1280, 820], [390, 844]]) {
    const page = await openRoute(env, 'play', { width, height });
    for (const route of routes) {
      await page.goto(`${env.launcher.url}/#/${route}`);
      await page.locator(`#main [data-page="${route.split('/')[0]}"]`).waitFor();
      await page.waitForTimeout(150);
      await screenshot(page, `${route.split('/')[0]}-${width}.png`);
    }
    if (width <= 760) {
      assert.ok(await page.locator('#bottomnav').isVisible());
      assert.equal(await page.locator('#bottomnav a[href="#/phone"]').count(), 0);
      assert.ok(!(await page.locator('.sidebar').isVisible()));
    }
    assertNoConsoleErrors(page);
  }
});

// The browser learns of a module's imports only once the module has arrived; every module the
// first page needs is listed in index.html so that all of them are asked for at once.
test('index.html preloads every module the shell and the home page import', () => {
  const web = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../src/web');
  const html = readFileSync(path.join(web, 'index.html'), 'utf8');
  const preloaded = [...html.matchAll(/<link rel="modulepreload" href="([^"]+)">/g)].map((m) => m[1]).sort();
  const needed = new Set();
  const visit = (file) => {
    if (needed.has(file)) return;
    needed.add(file);
    const src = readFileSync(path.join(web, file), 'utf8');
    for (const m of src.matchAll(/^import\s[^;]*?\sfrom\s+"([^"]+)";/gm)) visit(path.posix.join(path.posix.dirname(file), m[1]));
  };
  visit('app.js');
  assert.deepEqual(preloaded, [...needed].sort());
});
