// The crash dialog against the real launcher: a latest.log naming a missing Fabric API, a mod
// whose mixin failed and one only mentioned in an error line; the dialog lists them with the
// mentioned one unticked, and "Исправить выбранное" sends the ticked choice, switches the broken
// mod off and downloads Fabric API. A crashed modded instance on the home page opens it too.
import assert from 'node:assert/strict';
import { copyFile, mkdir, readdir, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { test } from 'node:test';

import { assertNoConsoleErrors, fabricInstance, instanceGameDir, newPage, openRoute, patchState, screenshot, useLauncherAndBrowser } from './harness.mjs';

const env = useLauncherAndBrowser({ settings: { uiLang: 'ru' } });

const LOG = [
  '[12:01:30] [main/INFO]: Loading Minecraft 1.20.1 with Fabric Loader 0.15.11',
  '[12:01:33] [main/ERROR]: Mixin apply for mod sodium failed sodium.mixins.json:core.MixinWindow from mod sodium -> net.minecraft.class_1041',
  '[12:01:33] [Render thread/ERROR]: Caught exception in lithium.mixins.json:ai.MixinBrain from mod lithium',
  '\t - Mod \'Sodium\' (sodium) 0.5.3 requires any version of fabric, which is missing!',
  '',
].join('\n');

test('the crash dialog lists suspects and fixes the ticked ones', async () => {
  const instance = await fabricInstance(env.launcher, 'Вылетает');
  const game = instanceGameDir(env.launcher.dataDir, instance.id);
  const mods = path.join(game, 'mods');
  await mkdir(mods, { recursive: true });
  await mkdir(path.join(game, 'logs'), { recursive: true });
  const jars = path.join(path.dirname(env.launcher.dataDir), 'e2e-mods');
  for (const f of ['sodium-0.5.3.jar', 'lithium-0.11.2.jar']) await copyFile(path.join(jars, f), path.join(mods, f));
  await writeFile(path.join(game, 'logs', 'latest.log'), LOG);

  const page = await openRoute(env, `instance/${encodeURIComponent(instance.id)}?tab=check`);
  await page.getByRole('button', { name: 'Игра вылетает? Найти виноватый мод' }).click();
  const dialog = page.locator('.modal', { hasText: 'Почему вылетает игра' });
  const rows = dialog.locator('.crash-suspect');
  await rows.first().waitFor();
  assert.deepEqual(await rows.evaluateAll((els) => els.map((el) => [el.querySelector('b').textContent, el.dataset.action, el.querySelector('input').checked])),
    [['fabric', 'install', true], ['Lithium', 'disable', false], ['Sodium', 'disable', true]]);
  await dialog.locator('.crash-suspect', { hasText: 'Lithium' }).getByText('упоминается в ошибке').waitFor();
  assert.equal(await dialog.locator('.crash-suspect[data-action="install"] .chip').innerText(), 'Скачать');
  await screenshot(page, 'crash-dialog-1280.png');

  const [request] = await Promise.all([
    page.waitForRequest((r) => r.url().endsWith('/crash-fix') && r.method() === 'POST'),
    dialog.getByRole('button', { name: 'Исправить выбранное' }).click(),
  ]);
  assert.deepEqual(request.postDataJSON(), { disable: ['sodium-0.5.3.jar'], install: ['fabric'] });
  const report = page.locator('.modal', { hasText: 'Вылет исправлен' });
  await report.locator('.report-action', { hasText: 'указан в отчёте о вылете' }).waitFor({ timeout: 30_000 });
  await report.locator('.report-action', { hasText: 'скачан, его требовал другой мод' }).waitFor();
  await report.getByRole('button', { name: 'OK' }).click();
  assert.deepEqual((await readdir(mods)).sort(), ['fabric-api-0.92.2+1.20.1.jar', 'lithium-0.11.2.jar', 'sodium-0.5.3.jar.disabled']);
  await page.locator('.check-last summary', { hasText: 'Последнее исправление' }).waitFor();
  assertNoConsoleErrors(page);
});

test('a crashed modded instance offers the crash dialog on the home page', async () => {
  const instance = await fabricInstance(env.launcher, 'Упала');
  const game = instanceGameDir(env.launcher.dataDir, instance.id);
  await mkdir(path.join(game, 'mods'), { recursive: true });
  await mkdir(path.join(game, 'logs'), { recursive: true });
  await copyFile(path.join(path.dirname(env.launcher.dataDir), 'e2e-mods', 'lithium-0.11.2.jar'), path.join(game, 'mods', 'lithium-0.11.2.jar'));
  await writeFile(path.join(game, 'logs', 'latest.log'), 'Mixin apply for mod lithium failed\n');

  const page = await newPage(env.browser);
  await patchState(page, (st) => ({ ...st, games: [{ instanceId: instance.id, running: false, crashed: true }] }));
  await page.goto(`${env.launcher.url}/?t=${env.launcher.token}#/play`);
  const tile = page.locator(`.tile[data-instance="${instance.id}"]`);
  await tile.getByRole('button', { name: 'Найти причину' }).click();
  const row = page.locator('.modal .crash-suspect');
  await row.waitFor();
  assert.equal(await row.count(), 1);
  assert.match(await row.innerText(), /Lithium[\s\S]*мод сломался при загрузке \(ошибка mixin\)/);
  assert.equal(await row.locator('input').isChecked(), true);
  assertNoConsoleErrors(page);
});
