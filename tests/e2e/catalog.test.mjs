// The catalogue page and the instance page's content tabs against the real launcher and a fake
// Modrinth answering in the shape of the real one: searching for the chosen instance, paging,
// a project's versions, and a mods folder's files switched off, deleted and uploaded.
import assert from 'node:assert/strict';
import { mkdir, readdir, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { test } from 'node:test';

import { assertNoConsoleErrors, chooseFiles, fabricInstance, instanceGameDir, newPage, openRoute, screenshot, useLauncherAndBrowser } from './harness.mjs';

const env = useLauncherAndBrowser({ settings: { uiLang: 'ru' } });

// The instance the tests install for, made once.
let made;
const fabric = () => (made ??= fabricInstance(env.launcher, 'Фабрика'));

// The search requests the page sends, as their query keys.
function searches(page) {
  const sent = [];
  page.on('request', (r) => {
    const url = new URL(r.url());
    if (url.pathname === '/api/content/search') sent.push(Object.fromEntries(url.searchParams));
  });
  return sent;
}

test('the catalogue searches for the chosen instance, waits for the typing to stop and pages on', async () => {
  const inst = await fabric();
  const page = await newPage(env.browser);
  const sent = searches(page);
  await page.goto(`${env.launcher.url}/?t=${env.launcher.token}#/catalog?type=mod&target=instance:${encodeURIComponent(inst.id)}`);
  const hits = page.locator('.hit');
  await page.locator('.hit[data-project="AANobbMI"]').waitFor();
  assert.deepEqual(sent.at(-1), { source: 'modrinth', type: 'mod', q: '', sort: 'relevance', offset: '0', version: '1.20.1', loader: 'fabric' });
  assert.match(await page.locator('.compat').innerText(), /Только совместимое с Фабрика/);
  assert.equal(await page.getByLabel('Куда ставить').isDisabled(), true, 'one target only');

  // One request for the whole word, sent once the typing stops.
  const before = sent.length;
  await page.getByLabel('Поиск в каталоге').pressSequentially('sodium', { delay: 40 });
  await page.waitForTimeout(700);
  assert.deepEqual(sent.slice(before).map((q) => q.q), ['sodium']);

  // Four found, two shown: the next page starts after them.
  await page.getByRole('button', { name: 'Показать ещё' }).click();
  await hits.nth(3).waitFor();
  assert.equal(sent.at(-1).offset, '2');
  assert.equal(await page.getByRole('button', { name: 'Показать ещё' }).isVisible(), false);

  await page.getByLabel('Сортировка').selectOption('downloads');
  await page.getByText('Только совместимое с').click();
  await page.waitForFunction(() => document.querySelectorAll('.hit').length === 2);
  assert.deepEqual(sent.at(-1), { source: 'modrinth', type: 'mod', q: 'sodium', sort: 'downloads', offset: '0' });

  // A plugin goes to a server only, and there is none.
  await page.locator('.type-bar [data-value="plugin"]').click();
  await page.getByText('Нет серверов Paper/Purpur — создайте в разделе «Серверы»').waitFor();
  await page.waitForFunction(() => !document.querySelector('.hits.dim'));
  assert.deepEqual(await page.locator('.hit').getByRole('button', { name: 'Установить' }).evaluateAll((bs) => bs.map((b) => b.disabled)), [true, true]);
  assert.match(page.url(), /type=plugin/);
  assertNoConsoleErrors(page);

  for (const [width, height] of [[1280, 820], [390, 844]]) {
    const shot = await openRoute(env, `catalog?type=mod&target=instance:${encodeURIComponent(inst.id)}`, { width, height });
    await shot.locator('.hit img').first().waitFor();
    await shot.waitForFunction(() => [...document.images].every((i) => i.complete));
    await screenshot(shot, `catalog-${width}.png`);
    assertNoConsoleErrors(shot);
  }
});

test('a project\'s versions for the target, a file without address offered for manual download', async () => {
  const inst = await fabric();
  const page = await newPage(env.browser);
  // The second version stands for a file its author keeps off launchers (CurseForge lists
  // those without an address).
  await page.route('**/api/content/versions?*', async (route) => {
    const res = await route.fetch();
    const list = await res.json();
    list[1].fileUrl = '';
    list[1].pageUrl = 'https://modrinth.com/mod/sodium/version/mc1.20-0.5.0-beta.1';
    await route.fulfill({ response: res, json: list });
  });
  const asked = page.waitForRequest('**/api/content/versions?*');
  await page.goto(`${env.launcher.url}/?t=${env.launcher.token}#/catalog?type=mod&target=instance:${encodeURIComponent(inst.id)}`);
  await page.locator('.hit[data-project="AANobbMI"]').getByRole('button', { name: 'Версии' }).click();
  const q = new URL((await asked).url()).searchParams;
  assert.deepEqual(Object.fromEntries(q), { source: 'modrinth', id: 'AANobbMI', type: 'mod', version: '1.20.1', loader: 'fabric' });

  const dialog = page.getByRole('dialog');
  const rows = dialog.locator('.version');
  await rows.nth(1).waitFor();
  assert.match(await rows.nth(0).innerText(), /Sodium 0\.5\.3 for Fabric 1\.20\.1/);
  assert.match(await rows.nth(0).innerText(), /1\.20, 1\.20\.1 · fabric, quilt/);
  assert.equal(await rows.nth(0).locator('.chip').count(), 0, 'a release has no channel chip');
  assert.equal(await rows.nth(1).locator('.chip.beta').innerText(), 'бета');
  assert.equal(await rows.nth(0).getByRole('button', { name: 'Установить' }).isEnabled(), true);
  assert.equal(await rows.nth(1).getByRole('button', { name: 'Вручную' }).isEnabled(), true);
  assert.equal(await rows.nth(1).getByRole('button', { name: 'Установить' }).count(), 0);
  await screenshot(page, 'catalog-versions-1280.png');
  await page.keyboard.press('Escape');
  await dialog.waitFor({ state: 'detached' });
  assertNoConsoleErrors(page);
});

test('the mods tab switches a mod off, deletes one after asking, and uploads one', async () => {
  const inst = await fabric();
  const game = instanceGameDir(env.launcher.dataDir, inst.id);
  const mods = path.join(game, 'mods');
  await mkdir(mods, { recursive: true });
  await writeFile(path.join(mods, 'sodium-fabric-0.5.3+mc1.20.1.jar'), 'jar');
  await writeFile(path.join(mods, 'lithium.jar.disabled'), 'jar');
  await writeFile(path.join(game, '.tavro-content.json'), JSON.stringify({
    'mods/sodium-fabric-0.5.3+mc1.20.1.jar': { source: 'modrinth', projectId: 'AANobbMI', versionId: 'yaoBL9D9', title: 'Sodium', icon: '' },
  }));
  await mkdir(path.join(game, 'saves', 'Мой мир'), { recursive: true });

  const page = await openRoute(env, `instance/${encodeURIComponent(inst.id)}`);
  assert.deepEqual(await page.getByRole('tab').allInnerTexts(), ['Моды', 'Проверка', 'Ресурспаки', 'Шейдеры', 'Миры', 'Журнал', 'Настройки']);
  const sodium = page.locator('.content-row[data-file="sodium-fabric-0.5.3+mc1.20.1.jar"]');
  await sodium.waitFor();
  assert.match(await sodium.innerText(), /^Sodium\n/);
  assert.equal(await page.locator('.content-row[data-file="lithium.jar.disabled"] input[type=checkbox]').isChecked(), false);
  assert.equal(await page.getByRole('link', { name: 'Найти в каталоге' }).getAttribute('href'), `#/catalog?type=mod&target=${encodeURIComponent(`instance:${inst.id}`)}`);

  // Switched off: the file takes the ".disabled" ending and keeps its title.
  await sodium.locator('.switch').click();
  const off = page.locator('.content-row.off[data-file="sodium-fabric-0.5.3+mc1.20.1.jar.disabled"]');
  await off.waitFor();
  assert.match(await off.innerText(), /^Sodium\n/);

  // Deleted only once confirmed.
  const lithium = page.locator('.content-row[data-file="lithium.jar.disabled"]');
  await lithium.getByRole('button', { name: 'Удалить' }).click();
  await page.getByRole('dialog').getByRole('button', { name: 'Отмена' }).click();
  await lithium.getByRole('button', { name: 'Удалить' }).click();
  await page.getByRole('dialog').getByRole('button', { name: 'Удалить' }).click();
  await lithium.waitFor({ state: 'detached' });

  await chooseFiles(page, page.getByRole('button', { name: 'Загрузить файл' }), { name: 'extra.jar', mimeType: 'application/java-archive', buffer: Buffer.from('jar') });
  await page.locator('.content-row[data-file="extra.jar"]').waitFor();
  assert.deepEqual((await readdir(mods)).sort(), ['extra.jar', 'sodium-fabric-0.5.3+mc1.20.1.jar.disabled']);

  // Worlds have no switch and no upload.
  await page.getByRole('tab', { name: 'Миры' }).click();
  const world = page.locator('.content-row[data-file="Мой мир"]');
  await world.waitFor();
  assert.equal(await world.locator('input[type=checkbox]').count(), 0);
  assert.equal(await page.getByRole('button', { name: 'Загрузить файл' }).count(), 0);
  assertNoConsoleErrors(page);

  for (const [width, height] of [[1280, 820], [390, 844]]) {
    for (const tab of ['mods', 'saves']) {
      const shot = await openRoute(env, `instance/${encodeURIComponent(inst.id)}?tab=${tab}`, { width, height });
      await shot.locator('.content-row').first().waitFor();
      await screenshot(shot, `instance-${tab}-${width}.png`);
      assertNoConsoleErrors(shot);
    }
  }
});
