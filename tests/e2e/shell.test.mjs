// The frame every page lives in: boot with the token from the address, the navigation and
// the access wall when the token is wrong or missing.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { assertNoConsoleErrors, newPage, screenshot, useLauncherAndBrowser } from './harness.mjs';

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
