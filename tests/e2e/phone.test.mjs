// The phone page: the switch for LAN access against the real launcher, and the QR code and
// addresses from a made-up answer with a local network.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { assertNoConsoleErrors, fake, newPage, openRoute, screenshot, useLauncherAndBrowser } from './harness.mjs';

const env = useLauncherAndBrowser({ settings: { uiLang: 'ru' } });

test('the phone page switches LAN access and shows the QR code or why there is none', async () => {
  const page = await openRoute(env, 'phone');
  const sw = page.getByText('Открыть доступ с телефона');
  await sw.click();
  const lan = async () => env.launcher.api('GET', '/api/lan');
  for (let i = 0; i < 50 && !(await lan()).enabled; i++) await new Promise((r) => setTimeout(r, 100));
  const info = await lan();
  assert.equal(info.enabled, true);
  if (info.urls && info.urls.length) {
    await page.locator('img.qr').waitFor();
    await page.locator('.url-row code', { hasText: info.urls[0] }).waitFor();
  } else {
    await page.getByText('У компьютера нет локальной сети', { exact: false }).waitFor();
  }
  await screenshot(page, 'phone-on-1280.png');
  await sw.click();
  for (let i = 0; i < 50 && (await lan()).enabled; i++) await new Promise((r) => setTimeout(r, 100));
  assert.equal((await lan()).enabled, false);
  assertNoConsoleErrors(page);
});

// A 1×1 PNG standing in for the launcher's QR code.
const QR = 'data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==';

test('with a local network the phone page shows the QR code and every address', async () => {
  const page = await newPage(env.browser);
  const urls = ['http://192.168.1.20:47321/?t=abc', 'http://10.0.0.7:47321/?t=abc'];
  await fake(page, 'GET', '**/api/lan', { enabled: true, port: 47321, urls, qr: QR });
  await page.goto(`${env.launcher.url}/?t=${env.launcher.token}#/phone`);
  await page.locator('img.qr').waitFor();
  assert.equal(await page.locator('img.qr').getAttribute('src'), QR);
  assert.deepEqual(await page.locator('.url-row code').allInnerTexts(), urls);
  await screenshot(page, 'phone-qr-1280.png');
  assertNoConsoleErrors(page);
});
