// The settings page against the real launcher: appearance applied at once and kept across a
// reload, and the uploads of a track and of the home-screen picture.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { assertNoConsoleErrors, chooseFiles, cssVar, openRoute, screenshot, useLauncherAndBrowser, waitForSettings } from './harness.mjs';

const env = useLauncherAndBrowser({ settings: { uiLang: 'ru' } });

test('theme, accent and scale apply at once and survive a reload', async () => {
  const page = await openRoute(env, 'settings');
  await page.locator('.theme[data-theme="forest"]').click();
  await page.locator('.swatch[data-accent="#4fd98c"]').click();
  await page.getByLabel('Масштаб').selectOption('110');
  assert.equal(await cssVar(page, '--night'), '#131c17');
  assert.equal(await cssVar(page, '--accent'), '#4fd98c');
  // Derived shades: 45 % towards white, 30 % and 85 % towards black.
  assert.deepEqual([await cssVar(page, '--accent-hi'), await cssVar(page, '--accent-lo'), await cssVar(page, '--accent-ink')],
    ['#9eeac0', '#379862', '#0c2115']);

  await waitForSettings(env.launcher, { uiTheme: 'forest', uiAccent: '#4fd98c', uiScale: 110 });
  await page.reload();
  await page.locator('#main [data-page="settings"]').waitFor();
  assert.equal(await cssVar(page, '--night'), '#131c17');
  assert.equal(await page.evaluate(() => document.body.style.zoom), '1.1');
  await screenshot(page, 'settings-forest-1280.png');

  await page.locator('.theme[data-theme="night"]').click();
  await page.locator('.swatch[data-accent="#ffb347"]').click();
  await page.getByLabel('Масштаб').selectOption('100');
  await waitForSettings(env.launcher, { uiTheme: 'night', uiAccent: '#ffb347', uiScale: 100 });
  assertNoConsoleErrors(page);
});

// A 1×1 PNG.
const PNG = Buffer.from('iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==', 'base64');

test('a track and a home-screen picture upload from the settings page', async () => {
  const page = await openRoute(env, 'settings');
  await chooseFiles(page, page.getByRole('button', { name: 'Загрузить треки' }), { name: 'Song.ogg', mimeType: 'audio/ogg', buffer: Buffer.from('OggS') });
  await page.locator('.tracks', { hasText: 'Song.ogg' }).waitFor();
  assert.deepEqual(await env.launcher.api('GET', '/api/music'), ['Song.ogg']);

  await chooseFiles(page, page.getByRole('button', { name: 'Своя картинка на главной' }), { name: 'Sky.png', mimeType: 'image/png', buffer: PNG });
  await page.locator('.toast', { hasText: 'Картинка на главной обновлена' }).waitFor();
  await page.goto(`${env.launcher.url}/#/play`);
  await page.locator('#main [data-page="play"]').waitFor();
  assert.ok(await page.evaluate(() => document.body.classList.contains('has-hero')));
  const hero = await cssVar(page, '--hero-image');
  assert.match(hero, /\/api\/ui\/hero\?v=\d+&t=/);
  const status = await page.evaluate(async (u) => (await fetch(u)).status, hero.slice(5, -2));
  assert.equal(status, 200);

  // Removing the picture brings the sky back.
  await page.goto(`${env.launcher.url}/#/settings`);
  await page.getByRole('button', { name: 'Убрать картинку' }).click();
  await page.waitForFunction(() => !document.body.classList.contains('has-hero'));
  await page.locator('.tracks').getByRole('button', { name: 'Удалить' }).click();
  await page.locator('.tracks', { hasText: 'Своих треков пока нет.' }).waitFor();
  assertNoConsoleErrors(page);
});
