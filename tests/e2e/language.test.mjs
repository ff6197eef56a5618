// First start asks for the language; English re-renders the page in place and is remembered.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { assertNoConsoleErrors, newPage, screenshot, useLauncherAndBrowser } from './harness.mjs';

const env = useLauncherAndBrowser();

const CYRILLIC = /[\u0400-\u04FF]/;

test('the language dialog switches to English without a reload, and the choice survives one', async () => {
  const page = await newPage(env.browser);
  await page.goto(`${env.launcher.url}/?t=${env.launcher.token}#/settings`);
  const dialog = page.getByRole('dialog');
  await dialog.getByRole('heading', { name: 'Choose Language / Выберите язык' }).waitFor();
  await screenshot(page, 'language-1280.png');
  await page.evaluate(() => { window.notReloaded = true; });
  await dialog.getByRole('button', { name: 'English' }).click();

  await page.locator('#nav a[href="#/play"]', { hasText: 'Play' }).waitFor();
  await page.locator('#main [data-page="settings"] h1', { hasText: 'Settings' }).waitFor();
  assert.equal(await page.evaluate(() => window.notReloaded), true);
  assert.equal(await page.evaluate(() => document.documentElement.lang), 'en');

  // Every page built so far reads in English: no Cyrillic outside what the user named.
  for (const route of ['play', 'account', 'phone', 'settings', 'catalog', 'servers']) {
    await page.goto(`${env.launcher.url}/#/${route}`);
    await page.locator(`#main [data-page="${route}"]`).waitFor();
    await page.waitForTimeout(300);
    // The data folder's path is the user's too (its name holds Cyrillic letters here).
    const text = (await page.locator('body').innerText()).replaceAll(env.launcher.dataDir, '');
    // "Русский" stays: a language is offered under its own name.
    const left = text.split('\n').filter((l) => CYRILLIC.test(l) && l.trim() !== 'Русский');
    assert.deepEqual(left, [], `Russian text left on #/${route}`);
    await screenshot(page, `${route}-en-1280.png`);
  }

  await page.reload();
  await page.locator('#nav a[href="#/settings"]', { hasText: 'Settings' }).waitFor();
  assert.equal(await page.getByRole('dialog').count(), 0);
  assert.equal((await env.launcher.api('GET', '/api/settings')).settings.uiLang, 'en');

  await page.goto(`${env.launcher.url}/#/settings`);
  await page.getByRole('button', { name: 'Русский' }).click();
  await page.locator('#nav a[href="#/settings"]', { hasText: 'Настройки' }).waitFor();
  assertNoConsoleErrors(page);
});
