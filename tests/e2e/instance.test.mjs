// The instance page against the real launcher: its head button follows the game from launch to
// close, and the log tab shows what the game printed between the launcher's own lines.
import { writeFile } from 'node:fs/promises';
import path from 'node:path';
import { test } from 'node:test';

import { assertNoConsoleErrors, instanceGameDir, openRoute, screenshot, useLauncherAndBrowser, waitForTask } from './harness.mjs';

const env = useLauncherAndBrowser({ settings: { uiLang: 'ru' } });

test('the game launched and closed from the instance page, its output in the log tab', async () => {
  await env.launcher.api('POST', '/api/accounts/offline', { name: 'Steve' });
  const { instance, taskId } = await env.launcher.api('POST', '/api/instances', { name: 'Мир', mcVersion: '1.20.1', loader: 'vanilla', loaderVersion: '' });
  await waitForTask(env.launcher, taskId);
  await writeFile(path.join(instanceGameDir(env.launcher.dataDir, instance.id), 'fake-game.txt'), 'wait');

  const page = await openRoute(env, `instance/${encodeURIComponent(instance.id)}`);
  const head = page.locator('.page-head');
  await head.getByRole('button', { name: 'Играть' }).click();
  await head.getByRole('button', { name: 'Закрыть' }).waitFor({ timeout: 30_000 });
  await head.getByRole('button', { name: 'Закрыть' }).click();
  await page.locator('.modal-actions').getByRole('button', { name: 'Закрыть' }).click();
  await head.getByRole('button', { name: 'Играть' }).waitFor({ timeout: 30_000 });

  await page.getByRole('tab', { name: 'Журнал' }).click();
  await page.locator('.console', { hasText: 'fake game started' }).waitFor();
  await page.locator('.console .me', { hasText: '[Tavro]' }).first().waitFor();
  await screenshot(page, 'instance-log-1280.png');
  assertNoConsoleErrors(page);
});
