// The home page against the real launcher and fake web services: an instance made in the
// new-instance dialog, installed through the dock, launched and closed from its tile; the
// dialog's version and loader lists fed with made-up answers; the first answers index.html asks
// for on the page's behalf; polls that change nothing; and two instances merged from the page.
import assert from 'node:assert/strict';
import { copyFile, mkdir, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { test } from 'node:test';

import { assertNoConsoleErrors, fabricInstance, fake, instanceGameDir, newPage, openRoute, screenshot, useLauncherAndBrowser } from './harness.mjs';

const env = useLauncherAndBrowser({ settings: { uiLang: 'ru' } });

test('a vanilla instance installed through the dock, the game launched and closed', async () => {
  await env.launcher.api('POST', '/api/accounts/offline', { name: 'Steve' });
  const page = await openRoute(env, 'play');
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

  const [inst] = await env.launcher.api('GET', '/api/instances');
  await writeFile(path.join(instanceGameDir(env.launcher.dataDir, inst.id), 'fake-game.txt'), 'wait');
  await page.locator('.hero').getByRole('button', { name: 'Играть' }).click();
  await page.locator('.toast', { hasText: 'Игра запускается' }).waitFor({ timeout: 30_000 });
  await tile.getByRole('button', { name: 'Закрыть' }).waitFor({ timeout: 30_000 });
  await tile.locator('.dot.running').waitFor();
  await screenshot(page, 'play-running-1280.png');

  await tile.getByRole('button', { name: 'Закрыть' }).click();
  await page.locator('.modal-actions').getByRole('button', { name: 'Закрыть' }).click();
  await tile.getByRole('button', { name: 'Играть' }).waitFor({ timeout: 30_000 });
  assertNoConsoleErrors(page);
});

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

// index.html asks for the state and the home page's first answers before the scripts arrive.
test('the home page takes the answers index.html asked for early and asks for none again', async () => {
  const page = await newPage(env.browser);
  const asked = [];
  page.on('request', (r) => asked.push(new URL(r.url()).pathname));
  await page.goto(`${env.launcher.url}/?t=${env.launcher.token}`);
  await page.locator('#main [data-page="play"]').waitFor();
  assert.equal(await page.evaluate(() => window.tavroEarly.size), 0);
  for (const p of ['/api/instances', '/api/bedrock']) assert.equal(asked.filter((a) => a === p).length, 1, p);
  assertNoConsoleErrors(page);
});

test('polls that change nothing redraw nothing', async () => {
  const page = await openRoute(env, 'play');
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

test('two instances merged from the home page: the fixer\'s report, then the new instance', async () => {
  const alpha = await fabricInstance(env.launcher, 'Альфа');
  const beta = await fabricInstance(env.launcher, 'Бета');
  const jars = path.join(path.dirname(env.launcher.dataDir), 'e2e-mods');
  for (const [inst, files] of [[alpha, ['jei-15.2.0.jar', 'sodium-0.5.3.jar']], [beta, ['jei-15.10.0.jar', 'lithium-0.11.2.jar']]]) {
    const mods = path.join(instanceGameDir(env.launcher.dataDir, inst.id), 'mods');
    await mkdir(mods, { recursive: true });
    for (const f of files) await copyFile(path.join(jars, f), path.join(mods, f));
  }

  const page = await openRoute(env, 'play');
  await page.getByRole('button', { name: 'Объединить сборки' }).click();
  const dialog = page.getByRole('dialog');
  await dialog.getByLabel('Основа').selectOption({ label: 'Альфа' });
  // The vanilla instance of the first test is offered too, but only modded ones can be the base.
  assert.deepEqual((await dialog.getByLabel('Основа').locator('option').allInnerTexts()).sort(), ['Альфа', 'Бета']);
  await dialog.locator('label.check', { hasText: 'Бета' }).locator('input').check();
  assert.equal(await dialog.getByLabel('Название').inputValue(), 'Альфа + Бета');
  await screenshot(page, 'merge-1280.png');
  await dialog.getByRole('button', { name: 'Объединить' }).click();

  // The report: both sources, and the older JEI switched off as a duplicate.
  const report = page.getByRole('dialog').filter({ hasText: 'Сборки объединены' });
  await report.locator('.report-summary').waitFor({ timeout: 60_000 });
  assert.deepEqual(await report.locator('.row', { hasText: 'Из сборок' }).locator('.chip').allInnerTexts(), ['Альфа', 'Бета']);
  const action = report.locator('.report-action[data-kind="disabled"]');
  await action.getByText('JEI').waitFor();
  await action.getByText('дубликат, оставлена версия 15.10.0').waitFor();
  await screenshot(page, 'merge-report-1280.png');

  await page.locator('.tile', { hasText: 'Альфа + Бета' }).waitFor();
  await report.getByRole('button', { name: 'Открыть сборку' }).click();
  await page.locator('#main [data-page="instance"]').waitFor();
  const merged = (await env.launcher.api('GET', '/api/instances')).find((i) => i.name === 'Альфа + Бета');
  assert.equal(merged.modpack, 'Объединение');
  assert.equal(merged.loader, 'fabric');
  assert.match(page.url(), new RegExp(`#/instance/${merged.id}`));
  assertNoConsoleErrors(page);
});
