// The pages against the real launcher and fake web services: accounts, instances from creation
// to a running game, appearance, uploads, the phone page and error boxes.
import assert from 'node:assert/strict';
import { writeFile } from 'node:fs/promises';
import path from 'node:path';
import { test } from 'node:test';

import { assertNoConsoleErrors, instanceGameDir, newPage, screenshot, useLauncherAndBrowser } from './harness.mjs';

const env = useLauncherAndBrowser({ settings: { uiLang: 'ru' } });

async function open(route, size) {
  const page = await newPage(env.browser, size);
  await page.goto(`${env.launcher.url}/?t=${env.launcher.token}#/${route}`);
  await page.locator(`#main [data-page="${route.split(/[/?]/)[0]}"]`).waitFor();
  return page;
}

const cssVar = (page, name) => page.evaluate((n) => getComputedStyle(document.documentElement).getPropertyValue(n).trim(), name);

// Picks `files` in the file dialog that a click on `button` opens.
async function upload(page, button, files) {
  const [chooser] = await Promise.all([page.waitForEvent('filechooser'), button.click()]);
  await chooser.setFiles(files);
}

test('an offline account, a vanilla instance installed through the dock, the game launched and closed', async () => {
  const page = await open('account');
  await page.getByPlaceholder('Ник').fill('Steve');
  await page.getByRole('button', { name: 'Создать' }).click();
  await page.locator('[data-account]', { hasText: 'Steve' }).waitFor();
  await page.locator('#account-chip', { hasText: 'Steve' }).waitFor();
  await page.locator('#account-chip', { hasText: 'Офлайн-профиль' }).waitFor();

  await page.goto(`${env.launcher.url}/#/play`);
  await page.getByRole('button', { name: 'Новая сборка' }).first().click();
  const dialog = page.getByRole('dialog');
  await dialog.getByLabel('Версия Minecraft').locator('option', { hasText: '1.20.1' }).waitFor({ state: 'attached' });
  assert.equal(await dialog.getByLabel('Версия Minecraft').inputValue(), '1.20.1');
  await dialog.getByPlaceholder('Например: Выживание с друзьями').fill('Мир');
  await dialog.getByRole('button', { name: 'Создать' }).click();

  // The install shows in the dock while it runs, then the instance is ready to play.
  await page.locator('#taskdock .task').first().waitFor();
  const tile = page.locator('.tile', { hasText: 'Мир' });
  await tile.getByRole('button', { name: 'Играть' }).waitFor({ timeout: 60_000 });
  await screenshot(page, 'play-installed-1280.png');

  const [inst] = (await env.launcher.api('GET', '/api/instances'));
  await writeFile(path.join(instanceGameDir(env.launcher.dataDir, inst.id), 'fake-game.txt'), 'wait');
  await page.locator('.hero').getByRole('button', { name: 'Играть' }).click();
  await page.locator('.toast', { hasText: 'Игра запускается' }).waitFor({ timeout: 30_000 });
  await tile.getByRole('button', { name: 'Закрыть' }).waitFor({ timeout: 30_000 });
  await tile.locator('.dot.running').waitFor();
  await screenshot(page, 'play-running-1280.png');

  await tile.getByRole('button', { name: 'Закрыть' }).click();
  await page.locator('.modal-actions').getByRole('button', { name: 'Закрыть' }).click();
  await tile.getByRole('button', { name: 'Играть' }).waitFor({ timeout: 30_000 });

  // The log tab shows what the game printed and the launcher's own closing line.
  await tile.locator('.tile-main').click();
  await page.locator('#main [data-page="instance"]').waitFor();
  await page.getByRole('tab', { name: 'Журнал' }).click();
  await page.locator('.console', { hasText: 'fake game started' }).waitFor();
  await page.locator('.console .me', { hasText: '[Tavro]' }).first().waitFor();
  await screenshot(page, 'instance-log-1280.png');
  assertNoConsoleErrors(page);
});

test('theme, accent and scale apply at once and survive a reload', async () => {
  const page = await open('settings');
  await page.locator('.theme[data-theme="forest"]').click();
  await page.locator('.swatch[data-accent="#4fd98c"]').click();
  await page.getByLabel('Масштаб').selectOption('110');
  assert.equal(await cssVar(page, '--night'), '#131c17');
  assert.equal(await cssVar(page, '--accent'), '#4fd98c');
  // Derived shades: 45 % towards white, 30 % and 85 % towards black.
  assert.deepEqual([await cssVar(page, '--accent-hi'), await cssVar(page, '--accent-lo'), await cssVar(page, '--accent-ink')],
    ['#9eeac0', '#379862', '#0c2115']);

  await page.waitForFunction(() => true);
  await expectSettings({ uiTheme: 'forest', uiAccent: '#4fd98c', uiScale: 110 });
  await page.reload();
  await page.locator('#main [data-page="settings"]').waitFor();
  assert.equal(await cssVar(page, '--night'), '#131c17');
  assert.equal(await page.evaluate(() => document.body.style.zoom), '1.1');
  await screenshot(page, 'settings-forest-1280.png');

  await page.locator('.theme[data-theme="night"]').click();
  await page.locator('.swatch[data-accent="#ffb347"]').click();
  await page.getByLabel('Масштаб').selectOption('100');
  await expectSettings({ uiTheme: 'night', uiAccent: '#ffb347', uiScale: 100 });
  assertNoConsoleErrors(page);
});

async function expectSettings(want) {
  for (let i = 0; i < 50; i++) {
    const { settings } = (await env.launcher.api('GET', '/api/settings'));
    if (Object.entries(want).every(([k, v]) => settings[k] === v)) return;
    await new Promise((r) => setTimeout(r, 100));
  }
  assert.fail(`settings never became ${JSON.stringify(want)}`);
}

// A 1×1 PNG.
const PNG = Buffer.from('iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==', 'base64');

test('a track and a home-screen picture upload from the settings page', async () => {
  const page = await open('settings');
  await upload(page, page.getByRole('button', { name: 'Загрузить треки' }), { name: 'Song.ogg', mimeType: 'audio/ogg', buffer: Buffer.from('OggS') });
  await page.locator('.tracks', { hasText: 'Song.ogg' }).waitFor();
  assert.deepEqual((await env.launcher.api('GET', '/api/music')), ['Song.ogg']);

  await upload(page, page.getByRole('button', { name: 'Своя картинка на главной' }), { name: 'Sky.png', mimeType: 'image/png', buffer: PNG });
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

test('the phone page switches LAN access and shows the QR code or why there is none', async () => {
  const page = await open('phone');
  const sw = page.getByText('Открыть доступ с телефона');
  await sw.click();
  const lan = async () => (await env.launcher.api('GET', '/api/lan'));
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

test('a failing action opens the error box, whose text can be copied', async () => {
  const page = await open('account');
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

test('every page renders at desktop and phone sizes', async () => {
  const [inst] = (await env.launcher.api('GET', '/api/instances'));
  const routes = ['play', 'catalog', 'servers', 'account', 'phone', 'settings', ...(inst ? [`instance/${inst.id}`] : [])];
  for (const [width, height] of [[1280, 820], [390, 844]]) {
    const page = await open('play', { width, height });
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

test('polls that change nothing redraw nothing', async () => {
  const page = await open('play');
  // Let the first polls and the music player settle.
  await page.waitForTimeout(2500);
  const changed = await page.evaluate(() => new Promise((resolve) => {
    const seen = [];
    const observer = new MutationObserver((records) => {
      for (const r of records) {
        const el = r.target.nodeType === 1 ? r.target : r.target.parentElement;
        // The tip card turns its page on a timer of its own.
        if (!el.closest('.tip-card')) seen.push(el.outerHTML.slice(0, 120));
      }
    });
    observer.observe(document.body, { subtree: true, childList: true, attributes: true, characterData: true });
    setTimeout(() => { observer.disconnect(); resolve(seen); }, 3500);
  }));
  assert.deepEqual(changed, []);
});
