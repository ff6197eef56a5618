// Installing against the real launcher and a fake Modrinth answering in the shape of the real
// one: a mod chosen in the catalogue arrives in the instance with the dependency it requires,
// and a Modrinth pack imported from the home page becomes a new instance with its files.
import assert from 'node:assert/strict';
import { readFile } from 'node:fs/promises';
import path from 'node:path';
import { test } from 'node:test';

import { assertNoConsoleErrors, chooseFiles, fabricInstance, instanceGameDir, openRoute, screenshot, useLauncherAndBrowser } from './harness.mjs';

const env = useLauncherAndBrowser({ settings: { uiLang: 'ru' } });

test('a mod installed from the catalogue arrives with its dependency in the mods tab', async () => {
  const inst = await fabricInstance(env.launcher, 'Фабрика');
  const page = await openRoute(env, `catalog?type=mod&target=instance:${encodeURIComponent(inst.id)}`);
  await page.locator('.hit[data-project="AANobbMI"]').getByRole('button', { name: 'Установить' }).click();
  await page.locator('#taskdock .task', { hasText: 'Установка «Sodium»' }).waitFor();
  await page.locator('.toast', { hasText: '«Sodium» установлен' }).waitFor({ timeout: 30_000 });
  await screenshot(page, 'catalog-installed-1280.png');

  await page.goto(`${env.launcher.url}/#/instance/${encodeURIComponent(inst.id)}?tab=mods`);
  const sodium = page.locator('.content-row[data-file="sodium-fabric-0.5.3+mc1.20.1.jar"]');
  const api = page.locator('.content-row[data-file="fabric-api-0.92.2+1.20.1.jar"]');
  await sodium.waitFor();
  await api.waitFor();
  assert.match(await sodium.innerText(), /^Sodium\n/);
  assert.match(await api.innerText(), /^Fabric API\n/);
  await screenshot(page, 'instance-mods-installed-1280.png');
  assertNoConsoleErrors(page);
});

test('a Modrinth pack imported from the home page becomes a new instance', async () => {
  const page = await openRoute(env, 'play');
  const pack = path.join(path.dirname(env.launcher.dataDir), 'e2e-pack.mrpack');
  await chooseFiles(page, page.getByRole('button', { name: 'Импорт сборки' }), pack);
  await page.locator('.toast', { hasText: 'Импорт начат' }).waitFor();
  const tile = page.locator('.tile', { hasText: 'Тестовая сборка' });
  await tile.getByRole('button', { name: 'Играть' }).waitFor({ timeout: 60_000 });
  await screenshot(page, 'play-imported-1280.png');

  const inst = (await env.launcher.api('GET', '/api/instances')).find((i) => i.name === 'Тестовая сборка');
  const game = instanceGameDir(env.launcher.dataDir, inst.id);
  assert.equal((await readFile(path.join(game, 'mods', 'lithium.jar'))).length, 1024);
  assert.equal(await readFile(path.join(game, 'options.txt'), 'utf8'), 'lang:ru_ru\n');
  assertNoConsoleErrors(page);
});
