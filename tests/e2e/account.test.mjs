// The account page: an offline profile made in the page shows in the list and the account
// chips, a refused one opens the error box, and the Microsoft sign-in dialog fed with made-up
// launcher answers.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { assertNoConsoleErrors, fake, newPage, openRoute, screenshot, useLauncherAndBrowser } from './harness.mjs';

const env = useLauncherAndBrowser({ settings: { uiLang: 'ru' } });

test('an offline profile shows in the list and in the account chips', async () => {
  const page = await openRoute(env, 'account');
  await page.getByPlaceholder('Ник').fill('Steve');
  await page.getByRole('button', { name: 'Создать' }).click();
  await page.locator('[data-account]', { hasText: 'Steve' }).waitFor();
  await page.locator('#account-chip', { hasText: 'Steve' }).waitFor();
  await page.locator('#account-chip', { hasText: 'Офлайн-профиль' }).waitFor();
  assertNoConsoleErrors(page);
});

test('a failing action opens the error box, whose text can be copied', async () => {
  const page = await openRoute(env, 'account');
  await page.getByPlaceholder('Ник').fill('a b!');
  await page.getByRole('button', { name: 'Создать' }).click();
  const box = page.getByRole('dialog');
  await box.getByRole('heading', { name: 'Не получилось создать профиль' }).waitFor();
  assert.ok((await box.locator('pre').textContent()).length > 0);
  await box.getByRole('button', { name: 'Скопировать' }).click();
  await page.locator('.toast', { hasText: 'Текст ошибки скопирован' }).waitFor();
  await screenshot(page, 'error-box-1280.png');
  await page.keyboard.press('Escape');
  assert.equal(await page.getByRole('dialog').count(), 0);
  assertNoConsoleErrors(page);
});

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
