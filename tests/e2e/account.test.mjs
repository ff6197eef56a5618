// The account page: an offline profile made in the page shows in the list and the account
// chips, a refused one opens the error box, the Microsoft sign-in dialog fed with made-up
// launcher answers, and the browser sign-in against the fake identity platform.
import assert from 'node:assert/strict';
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, test } from 'node:test';

import { assertNoConsoleErrors, fake, newPage, openRoute, screenshot, useLauncherAndBrowser } from './harness.mjs';

// A classic official launcher in a Program Files folder of its own, so the launcher finds it.
const programFiles = mkdtempSync(path.join(os.tmpdir(), 'tavro e2e program files-'));
mkdirSync(path.join(programFiles, 'Minecraft Launcher'));
writeFileSync(path.join(programFiles, 'Minecraft Launcher', 'MinecraftLauncher.exe'), 'not a program');
after(() => rmSync(programFiles, { recursive: true, force: true }));

// The system browser: a script in the place of xdg-open that writes down the address the
// launcher asked it to open; the test then opens that address in chromium.
const opener = mkdtempSync(path.join(os.tmpdir(), 'tavro e2e opener-'));
const opened = path.join(opener, 'opened.txt');
writeFileSync(path.join(opener, 'xdg-open'), `#!/bin/sh\nprintf '%s\\n' "$1" >> '${opened}'\n`, { mode: 0o755 });
after(() => rmSync(opener, { recursive: true, force: true }));

const env = useLauncherAndBrowser({
  settings: { uiLang: 'ru', msClientId: 'e2e-client' },
  env: { ProgramFiles: programFiles, PATH: `${opener}${path.delimiter}${process.env.PATH}` },
});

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

test('profiles of the official launcher are shown masked, taken over, and the launch mode is chosen', async () => {
  // The harness gives the launcher a home folder beside its data folder and no APPDATA.
  const official = path.join(path.dirname(env.launcher.dataDir), 'home', '.minecraft');
  mkdirSync(official, { recursive: true });
  writeFileSync(path.join(official, 'launcher_accounts.json'), JSON.stringify({ accounts: { x: {
    username: 'alex.smith@example.com', accessToken: 'secret', minecraftProfile: { id: '853c80ef-3c37-49fd-aa49-938b674adae6', name: 'Alex' } } } }));
  const page = await openRoute(env, 'account');
  const row = page.locator('[data-official="853c80ef3c3749fdaa49938b674adae6"]');
  await row.getByText('a••••••@example.com').waitFor();
  assert.doesNotMatch(await page.locator('main').innerText(), /alex\.smith/);

  await page.getByRole('button', { name: 'Через Minecraft Launcher' }).click();
  const playVia = async () => (await env.launcher.api('GET', '/api/accounts')).playVia;
  for (let i = 0; i < 50 && (await playVia()) !== 'official'; i++) await new Promise((r) => setTimeout(r, 100));
  assert.equal(await playVia(), 'official');
  await screenshot(page, 'account-official-1280.png');

  await row.getByRole('button', { name: 'Играть под этим профилем' }).click();
  await page.locator('[data-account="853c80ef3c3749fdaa49938b674adae6"]', { hasText: 'Профиль Minecraft' }).waitFor();
  const info = await env.launcher.api('GET', '/api/accounts');
  assert.equal(info.playVia, 'tavro');
  assert.equal(info.officialLauncher, true);
  assert.doesNotMatch(JSON.stringify(info), /secret/);
  assertNoConsoleErrors(page);
});

test('browser sign-in: the Microsoft page in the browser ends on the success page and the account is listed', async () => {
  const page = await openRoute(env, 'account');
  await page.getByPlaceholder('E-mail (необязательно)').fill('notch@example.com');
  await page.getByRole('button', { name: 'Войти через браузер' }).click();
  const dialog = page.getByRole('dialog');
  await dialog.getByText('Войдите в открывшемся окне браузера.').waitFor();
  await dialog.getByRole('button', { name: 'Открыть ещё раз' }).waitFor();

  // What the launcher gave the system browser, opened in a tab of its own.
  let url = '';
  for (let i = 0; i < 100 && !url; i++) {
    try { url = readFileSync(opened, 'utf8').trim().split('\n').pop(); } catch { await new Promise((r) => setTimeout(r, 100)); }
  }
  assert.equal(new URL(url).searchParams.get('login_hint'), 'notch@example.com');
  const tab = await newPage(env.browser);
  await tab.goto(url);
  await tab.getByRole('heading', { name: 'Готово!' }).waitFor();
  await tab.getByText('Вы вошли как Notch. Эту вкладку можно закрыть и вернуться в Tavro.').waitFor();
  assert.equal(new URL(tab.url()).hostname, 'localhost');
  await screenshot(tab, 'signin-browser-done-1280.png');

  // The launcher's page sees the sign-in end and lists the account.
  await page.locator('.toast', { hasText: 'Вы вошли как Notch' }).waitFor();
  assert.equal(await page.getByRole('dialog').count(), 0);
  await page.locator('[data-account="0123456789abcdef0123456789abcdef"]', { hasText: 'Аккаунт Microsoft' }).waitFor();
  await page.locator('#account-chip', { hasText: 'Notch' }).waitFor();

  // The same link again: used up.
  const again = await newPage(env.browser);
  await again.goto(tab.url());
  await again.getByRole('heading', { name: 'Не получилось' }).waitFor();
  await again.getByText('Ссылка устарела. Начните вход в лаунчере заново.').waitFor();
  assertNoConsoleErrors(page);
});
