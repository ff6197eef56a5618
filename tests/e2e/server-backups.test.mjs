// A stopped server's world backups from its worlds tab against the real launcher: a backup
// made and listed, restored after the confirmation (the current world kept as a backup of its
// own), one deleted; and the crash-restart switch of the manage tab.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';

import { assertNoConsoleErrors, openRoute, screenshot, useLauncherAndBrowser } from './harness.mjs';

const env = useLauncherAndBrowser({ settings: { uiLang: 'ru' } });

test('a backup made, restored and deleted from the worlds tab; the restart switch', async () => {
  const { server } = await env.launcher.api('POST', '/api/servers', { name: 'Копируемый', type: 'paper', mcVersion: '1.20.1', eula: true });
  const world = path.join(env.launcher.dataDir, 'servers', server.id, 'files', 'world');
  fs.mkdirSync(world, { recursive: true });
  fs.writeFileSync(path.join(world, 'level.dat'), 'first');

  const page = await openRoute(env, `server/${server.id}?tab=worlds`);
  const section = page.locator('.card.backups');
  await section.getByText('Копий пока нет.').waitFor();
  await section.getByRole('button', { name: 'Сделать копию' }).click();
  await page.locator('.toast', { hasText: 'Копия сделана' }).waitFor();
  const rows = section.locator('[data-backup]');
  await rows.first().waitFor();
  const [made] = await env.launcher.api('GET', `/api/servers/${server.id}/backups`);
  assert.equal(await rows.first().getAttribute('data-backup'), made.name);

  fs.writeFileSync(path.join(world, 'level.dat'), 'second');
  await rows.first().getByRole('button', { name: 'Вернуть' }).click();
  await page.locator('.modal').getByRole('button', { name: 'Вернуть' }).click();
  await page.locator('.toast', { hasText: 'Мир возвращён из копии' }).waitFor();
  assert.equal(fs.readFileSync(path.join(world, 'level.dat'), 'utf8'), 'first');
  await section.locator('[data-backup]').nth(1).waitFor();
  await screenshot(page, 'server-backups-1280.png');

  await section.locator(`[data-backup="${made.name}"]`).getByRole('button', { name: 'Удалить' }).click();
  await page.locator('.modal').getByRole('button', { name: 'Удалить' }).click();
  await page.locator('.toast', { hasText: 'Копия удалена' }).waitFor();
  const left = await env.launcher.api('GET', `/api/servers/${server.id}/backups`);
  assert.deepEqual(left.map((b) => b.name).includes(made.name), false);
  assert.equal(left.length, 1);

  await page.getByRole('tab', { name: 'Управление' }).click();
  await page.locator('label.switch', { hasText: 'Перезапускать сервер, если он упал' }).click();
  for (let i = 0; i < 100 && !(await env.launcher.api('GET', `/api/servers/${server.id}`)).autoRestart; i++) await page.waitForTimeout(100);
  assert.equal((await env.launcher.api('GET', `/api/servers/${server.id}`)).autoRestart, true);
  assertNoConsoleErrors(page);
});
