// Dialog decisions taken in the page, fed with made-up launcher answers: the Microsoft sign-in
// dialog and the loader list of the new-instance dialog.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { assertNoConsoleErrors, newPage, screenshot, useLauncherAndBrowser } from './harness.mjs';

const env = useLauncherAndBrowser({ settings: { uiLang: 'ru' } });

// Answers `method path` with `answer()` (an object, or a function called per request).
async function fake(page, method, glob, answer) {
  await page.route(glob, async (route) => {
    if (route.request().method() !== method) return route.fallback();
    await route.fulfill({ json: typeof answer === 'function' ? answer(route.request()) : answer });
  });
}

const accounts = { accounts: [], hasClientId: true, playVia: '', mode: 'tavro', officialLauncher: false, windows: true, officialProfiles: [] };
const waiting = { status: 'waiting', userCode: 'ABCD-1234', verificationUri: 'https://example.invalid/link', message: '', error: '', name: '' };

for (const c of [
  { what: 'closing while waiting cancels the sign-in', finish: false, deletes: 1 },
  { what: 'a finished sign-in greets the player and cancels nothing', finish: true, deletes: 0 },
]) {
  test(`Microsoft sign-in: ${c.what}`, async () => {
    const page = await newPage(env.browser);
    let polls = 0;
    let deletes = 0;
    await fake(page, 'GET', '**/api/accounts', accounts);
    await fake(page, 'POST', '**/api/accounts/microsoft', waiting);
    await fake(page, 'GET', '**/api/accounts/microsoft', () => (c.finish && ++polls >= 2 ? { ...waiting, status: 'done', name: 'Alex' } : waiting));
    await fake(page, 'DELETE', '**/api/accounts/microsoft', () => { deletes++; return { ok: true }; });
    await page.goto(`${env.launcher.url}/?t=${env.launcher.token}#/account`);
    await page.getByRole('button', { name: 'Войти по коду' }).click();
    const dialog = page.getByRole('dialog');
    await dialog.getByText('ABCD-1234').waitFor();
    await screenshot(page, 'signin-code-1280.png');
    if (c.finish) {
      await page.locator('.toast', { hasText: 'Вы вошли как Alex' }).waitFor();
      assert.equal(await page.getByRole('dialog').count(), 0);
    } else {
      await page.keyboard.press('Escape');
    }
    await page.waitForTimeout(300);
    assert.equal(deletes, c.deletes);
    assertNoConsoleErrors(page);
  });
}

const manifest = { latest: { release: '1.20.1', snapshot: '23w31a' }, versions: [
  { id: '23w31a', type: 'snapshot' }, { id: '1.20.1', type: 'release' }, { id: '1.19.4', type: 'release' }] };

test('the new-instance dialog preselects the recommended loader and refuses a version without one', async () => {
  const page = await newPage(env.browser);
  await fake(page, 'GET', '**/api/versions', manifest);
  await fake(page, 'GET', '**/api/loaders?*', (req) => new URL(req.url()).searchParams.get('mc') === '1.19.4' ? [] : [
    { version: '47.2.1', stable: false }, { version: '47.1.0', stable: true, tag: 'рекомендуемая' }, { version: '47.0.5', stable: true }]);
  await page.goto(`${env.launcher.url}/?t=${env.launcher.token}#/play`);
  await page.getByRole('button', { name: 'Новая сборка' }).first().click();
  const dialog = page.getByRole('dialog');
  const versions = dialog.getByLabel('Версия Minecraft');
  await versions.locator('option').first().waitFor({ state: 'attached' });
  // Releases only until snapshots are asked for; the latest release is picked.
  assert.deepEqual(await versions.locator('option').allInnerTexts(), ['1.20.1', '1.19.4']);
  assert.equal(await versions.inputValue(), '1.20.1');
  await dialog.getByText('Показать снапшоты, бета- и альфа-версии').click();
  assert.equal(await versions.locator('option').count(), 3);

  await dialog.getByRole('button', { name: 'Forge', exact: true }).click();
  const loaders = dialog.getByLabel('Версия загрузчика');
  await loaders.locator('option').nth(2).waitFor({ state: 'attached' });
  assert.deepEqual(await loaders.locator('option').allInnerTexts(), ['47.2.1 (бета)', '47.1.0 — рекомендуемая', '47.0.5']);
  assert.equal(await loaders.inputValue(), '47.1.0');
  assert.equal(await dialog.getByRole('button', { name: 'Создать' }).isEnabled(), true);

  await versions.selectOption('1.19.4');
  await dialog.getByText('Forge не поддерживает Minecraft 1.19.4').waitFor();
  assert.equal(await dialog.getByRole('button', { name: 'Создать' }).isEnabled(), false);
  await screenshot(page, 'new-instance-1280.png');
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
