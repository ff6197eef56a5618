// The instance page's check tab against the real launcher: the dry-run report of a mods folder
// with two copies of one mod, "Исправить автоматически" applying it, and the mods tab showing
// the older copy switched off.
import assert from 'node:assert/strict';
import { copyFile, mkdir, readdir } from 'node:fs/promises';
import path from 'node:path';
import { test } from 'node:test';

import { assertNoConsoleErrors, fabricInstance, instanceGameDir, openRoute, screenshot, useLauncherAndBrowser } from './harness.mjs';

const env = useLauncherAndBrowser({ settings: { uiLang: 'ru' } });

test('the check tab reports, fixes, and the mods tab shows the result', async () => {
  const instance = await fabricInstance(env.launcher, 'Проверка модов');
  const mods = path.join(instanceGameDir(env.launcher.dataDir, instance.id), 'mods');
  await mkdir(mods, { recursive: true });
  const jars = path.join(path.dirname(env.launcher.dataDir), 'e2e-mods');
  for (const f of ['jei-15.2.0.jar', 'jei-15.10.0.jar']) await copyFile(path.join(jars, f), path.join(mods, f));

  const page = await openRoute(env, `instance/${encodeURIComponent(instance.id)}`);
  const tabs = await page.getByRole('tab').allInnerTexts();
  assert.deepEqual(tabs.slice(0, 2), ['Моды', 'Проверка']);
  await page.getByRole('tab', { name: 'Проверка' }).click();
  const planned = page.locator('.check-report .report-action', { hasText: 'будет: дубликат, оставлена версия 15.10.0' });
  await planned.waitFor();
  await page.locator('.check-report .report-summary', { hasText: 'Найдено: 1.' }).waitFor();
  assert.deepEqual((await readdir(mods)).sort(), ['jei-15.10.0.jar', 'jei-15.2.0.jar']);  // a check changes nothing
  await screenshot(page, 'instance-check-1280.png');

  await page.getByRole('button', { name: 'Исправить автоматически' }).click();
  const dialog = page.locator('.modal', { hasText: 'Моды исправлены' });
  await dialog.locator('.report-action', { hasText: 'дубликат, оставлена версия 15.10.0' }).waitFor({ timeout: 30_000 });
  assert.equal(await dialog.locator('.report-action .chip').first().innerText(), 'Выключен');
  await dialog.getByRole('button', { name: 'OK' }).click();
  assert.deepEqual((await readdir(mods)).sort(), ['jei-15.10.0.jar', 'jei-15.2.0.jar.disabled']);
  await page.locator('.check-report', { hasText: 'Конфликтов не найдено.' }).waitFor();
  await page.locator('.check-last summary', { hasText: 'Последнее исправление' }).waitFor();

  await page.getByRole('tab', { name: 'Моды' }).click();
  const off = page.locator('.content-row.off');
  await off.first().waitFor();
  assert.equal(await off.count(), 1);
  assert.match(await off.getAttribute('data-file'), /jei-15\.2\.0\.jar/);
  assert.equal(await page.locator('.content-row:not(.off)').count(), 1);
  assertNoConsoleErrors(page);
});
