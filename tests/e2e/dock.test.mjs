// The task dock's rules, fed with made-up task lists in place of the launcher's state answer.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { assertNoConsoleErrors, newPage, patchState, screenshot, useLauncherAndBrowser } from './harness.mjs';

const env = useLauncherAndBrowser({ settings: { uiLang: 'ru' } });

const ago = (ms) => new Date(Date.now() - ms).toISOString();
const task = (id, fields) => ({ id, title: `Задача ${id}`, status: 'running', message: '', percent: -1, started: ago(60_000), ended: '0001-01-01T00:00:00Z', ...fields });

test('the dock keeps running, failed, noted and just-finished tasks and draws their progress', async () => {
  const page = await newPage(env.browser);
  const tasks = [
    task('first', {}),
    task('spin', { percent: -1, message: 'Скачиваю' }),
    task('half', { percent: 0.5 }),
    task('old', { status: 'done', ended: ago(6000) }),
    task('failed', { status: 'error', error: 'сломалось', ended: ago(60_000) }),
    task('noted', { status: 'done', ended: ago(60_000), result: { note: 'Готово, но без двух модов', blocked: [{ name: 'mod.jar', folder: 'mods', url: 'https://example.invalid/mod' }] } }),
  ];
  await patchState(page, (st) => ({ ...st, tasks }));
  await page.goto(`${env.launcher.url}/?t=${env.launcher.token}#/play`);
  const dock = page.locator('#taskdock');
  await dock.locator('[data-task="noted"]').waitFor();

  // Only the last four kept tasks show, and the one that ended 6 s ago without a note is gone.
  assert.deepEqual(await dock.locator('.task').evaluateAll((els) => els.map((e) => e.dataset.task)), ['spin', 'half', 'failed', 'noted']);
  assert.equal(await dock.locator('[data-task="spin"] .bar.indeterminate').count(), 1);
  assert.equal(await dock.locator('[data-task="half"] .bar i').evaluate((i) => i.style.width), '2%');
  assert.match(await dock.locator('[data-task="failed"]').innerText(), /сломалось/);
  const link = dock.locator('[data-task="noted"] a.task-link');
  assert.equal(await link.innerText(), 'mod.jar → mods');
  assert.equal(await link.getAttribute('href'), 'https://example.invalid/mod');
  await screenshot(page, 'dock-1280.png');

  // A failed task stays until it is closed.
  await dock.locator('[data-task="failed"]').getByRole('button', { name: 'Скрыть' }).click();
  await dock.locator('[data-task="failed"]').waitFor({ state: 'detached' });
  await page.waitForTimeout(1700);
  assert.equal(await dock.locator('[data-task="failed"]').count(), 0);
  assertNoConsoleErrors(page);
});
