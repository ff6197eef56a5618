// The servers pages against the real launcher: a vanilla server made in the new-server dialog
// (its software is the fake server program), started from its page, given a console command
// whose answer shows in the console, a player kicked from the players tab, and stopped; the
// pages at both window sizes. A stopped server's settings, players and plugins tabs, with the
// player instance's servers.dat read back by an NBT reader of its own. The storm tab installing
// its datapack, and saying why an older server cannot have it.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';

import nbt from 'prismarine-nbt';

import { assertNoConsoleErrors, chooseFiles, openRoute, screenshot, useLauncherAndBrowser } from './harness.mjs';

const env = useLauncherAndBrowser({ settings: { uiLang: 'ru' } });

test('a server created, started, commanded and stopped from its pages', async () => {
  const page = await openRoute(env, 'servers');
  await page.getByRole('button', { name: 'Новый сервер' }).click();
  const dialog = page.locator('.modal');
  await dialog.locator('[data-type="vanilla"]').click();
  await dialog.getByLabel('Версия Minecraft').locator('option[value="1.20.1"]').waitFor({ state: 'attached' });
  await dialog.locator('input[type=text]').fill('Сервер друзей');
  // Without the EULA nothing is created.
  await dialog.getByRole('button', { name: 'Создать' }).click();
  await page.locator('.toast', { hasText: 'Нужно принять EULA' }).waitFor();
  await dialog.getByRole('checkbox', { name: /EULA/ }).check();
  await dialog.getByRole('button', { name: 'Создать' }).click();

  await page.locator('#main [data-page="server"]').waitFor();
  const head = page.locator('.page-head');
  await head.getByRole('button', { name: 'Запустить' }).click({ timeout: 60_000 });
  await head.getByText('Работает').waitFor({ timeout: 30_000 });
  await head.getByRole('button', { name: 'Перезапуск' }).waitFor();

  const log = page.locator('.console');
  await log.getByText('Done (').waitFor();
  const line = page.getByRole('textbox', { name: /Команда сервера/ });
  await line.fill('/say Привет всем');
  await line.press('Enter');
  await log.getByText('[Server] Привет всем').waitFor();
  assert.equal(await line.inputValue(), '');
  await line.press('ArrowUp');
  assert.equal(await line.inputValue(), '/say Привет всем');
  await screenshot(page, 'server-1280.png');

  // The players tab shows who joined; kicking a player online is a console command.
  await line.fill('join Alex');
  await line.press('Enter');
  await page.getByRole('tab', { name: 'Игроки' }).click();
  const online = page.locator('.card', { has: page.getByRole('heading', { name: 'Онлайн' }) });
  await online.getByText('Alex').waitFor();
  await online.getByRole('button', { name: 'Кикнуть' }).click();
  await page.locator('.toast', { hasText: 'Отправлена команда: kick Alex' }).waitFor();
  await page.getByRole('tab', { name: 'Консоль' }).click();
  await log.getByText('> kick Alex').waitFor();

  const [{ id }] = await env.launcher.api('GET', '/api/servers');
  const small = await openRoute(env, `server/${id}?tab=console`, { width: 390, height: 844 });
  await small.locator('.console').getByText('[Server] Привет всем').waitFor();
  await screenshot(small, 'server-390.png');
  const list = await openRoute(env, 'servers', { width: 390, height: 844 });
  await list.locator('.tile', { hasText: 'Сервер друзей' }).getByText('Работает · 1').waitFor();
  await screenshot(list, 'servers-390.png');

  await head.getByRole('button', { name: 'Стоп' }).click();
  await head.getByText('Выключен').waitFor({ timeout: 30_000 });
  await log.getByText('Stopping the server').waitFor();
  await head.getByRole('button', { name: 'Запустить' }).waitFor();
  const wide = await openRoute(env, 'servers');
  await wide.locator('.tile', { hasText: 'Сервер друзей' }).getByText('Выключен').waitFor();
  await screenshot(wide, 'servers-1280.png');
  for (const p of [page, small, list, wide]) assertNoConsoleErrors(p);
});

test('the settings tab writes server.properties; the plugins tab uploads and switches off a plugin', async () => {
  const { server } = await env.launcher.api('POST', '/api/servers', { name: 'Плагинный', type: 'paper', mcVersion: '1.20.1', eula: true });
  const page = await openRoute(env, `server/${server.id}?tab=settings`);
  await page.getByLabel('Максимум игроков').fill('7');
  await page.getByRole('checkbox', { name: 'Разрешить полёт' }).check();
  await page.getByRole('button', { name: 'Сохранить' }).click();
  await page.locator('.toast', { hasText: 'Сохранено' }).waitFor();
  const props = await env.launcher.api('GET', `/api/servers/${server.id}/properties`);
  assert.equal(props['max-players'], '7');
  assert.equal(props['allow-flight'], 'true');

  // A stopped offline-mode server: bans and the whitelist switch go into its files.
  await page.getByRole('checkbox', { name: 'Только лицензионные аккаунты' }).uncheck();
  await page.getByRole('button', { name: 'Сохранить' }).click();
  for (let i = 0; i < 100 && (await env.launcher.api('GET', `/api/servers/${server.id}/properties`))['online-mode'] !== 'false'; i++)
    await page.waitForTimeout(100);
  await page.getByRole('tab', { name: 'Игроки' }).click();
  await page.getByLabel('Ник игрока').fill('Griefer');
  await page.getByRole('button', { name: 'Забанить' }).click();
  const banned = page.locator('.card', { has: page.getByRole('heading', { name: 'Забанены' }) });
  await banned.getByText('Griefer').waitFor();
  await banned.getByText('Без причины').waitFor();
  await page.locator('label.switch', { hasText: 'Только по белому списку' }).click();
  await page.locator('label.switch input:checked').waitFor();
  const players = await env.launcher.api('GET', `/api/servers/${server.id}/players`);
  assert.deepEqual([players.banned.map((b) => b.name), players.whitelistOn, players.onlineMode], [['Griefer'], true, false]);
  await screenshot(page, 'server-players-1280.png');

  // Worlds: a second world folder becomes the active one; the pack for friends is a download.
  for (const w of ['world', 'arena']) {
    const dir = path.join(env.launcher.dataDir, 'servers', server.id, 'files', w);
    fs.mkdirSync(dir, { recursive: true });
    fs.writeFileSync(path.join(dir, 'level.dat'), w);
  }
  await page.getByRole('tab', { name: 'Миры' }).click();
  await page.locator('[data-world="world"]').getByText('основной').waitFor();
  await page.locator('[data-world="arena"]').getByRole('button', { name: 'Сделать основным' }).click();
  await page.locator('[data-world="arena"]').getByText('основной').waitFor();
  assert.equal((await env.launcher.api('GET', `/api/servers/${server.id}/properties`))['level-name'], 'arena');
  await page.getByRole('tab', { name: 'Для игроков' }).click();
  // The instance made on this computer lists the server in its servers.dat, read back here by
  // an NBT reader of its own.
  await page.getByRole('button', { name: 'Создать сборку на этом компьютере' }).click();
  await page.locator('.toast', { hasText: 'уже есть в списке «Сетевая игра»' }).waitFor({ timeout: 60_000 });
  const made = (await env.launcher.api('GET', '/api/instances')).find((i) => i.name.includes('Плагинный'));
  const dat = fs.readFileSync(path.join(env.launcher.dataDir, 'instances', made.id, 'minecraft', 'servers.dat'));
  const { parsed } = await nbt.parse(dat, 'big');
  const entries = nbt.simplify(parsed).servers;
  assert.deepEqual(entries.map((e) => [e.name, e.ip]), [['Плагинный', server.port === 25565 ? 'localhost' : `localhost:${server.port}`]]);
  // Making the instance opens its page; once it shows, back to the server's.
  await page.locator('#main [data-page="instance"]').waitFor();
  await page.evaluate((id) => { location.hash = `#/server/${id}?tab=for-players`; }, server.id);
  await page.locator('#main [data-page="server"]').waitFor();
  await page.getByLabel('Адрес сервера в сборке').fill('play.example.org');
  const href = await page.getByRole('link', { name: 'Скачать .mrpack' }).getAttribute('href');
  assert.match(href, /\/client-pack\?addr=play\.example\.org&t=/);

  await page.getByRole('tab', { name: 'Плагины' }).click();
  await page.getByText('Здесь пока пусто.').waitFor();
  await chooseFiles(page, page.getByRole('button', { name: 'Загрузить файл' }), { name: 'essentials.jar', mimeType: 'application/java-archive', buffer: Buffer.from('jar') });
  await page.locator('.content-row[data-file="essentials.jar"] .switch').click();
  await page.locator('.content-row.off[data-file="essentials.jar.disabled"]').waitFor();
  const files = await env.launcher.api('GET', `/api/servers/${server.id}/files?kind=plugins`);
  assert.deepEqual(files.map((f) => [f.file, f.enabled]), [['essentials.jar.disabled', false]]);
  assert.equal(await page.getByRole('link', { name: 'Найти в каталоге' }).getAttribute('href'),
    `#/catalog?type=plugin&target=${encodeURIComponent('server:' + server.id)}`);
  assertNoConsoleErrors(page);
});

test('the storm tab installs and removes the datapack and explains older versions', async () => {
  const { server } = await env.launcher.api('POST', '/api/servers', { name: 'Штормовой', type: 'vanilla', mcVersion: '1.21.4', eula: true });
  const page = await openRoute(env, `server/${server.id}?tab=storm`);
  await page.getByText('Датапак не установлен').waitFor();
  await page.getByRole('button', { name: 'Установить датапак' }).click();
  await page.locator('.toast', { hasText: 'Датапак установлен — заработает при запуске сервера' }).waitFor();
  await page.getByText('Датапак установлен', { exact: true }).waitFor();
  assert.ok(fs.existsSync(path.join(env.launcher.dataDir, 'servers', server.id, 'files', 'world', 'datapacks', 'tavro_storm.zip')));
  // Summoning needs a running server with players.
  assert.equal(await page.getByRole('button', { name: 'Призвать' }).isDisabled(), true);
  assert.match(await page.getByRole('link', { name: 'Скачать датапак' }).getAttribute('href'), /^\/api\/storm-pack\?mc=1\.21\.4&t=/);
  await screenshot(page, 'server-storm-1280.png');
  await page.getByRole('button', { name: 'Удалить датапак' }).click();
  await page.locator('.toast', { hasText: 'Датапак удалён' }).waitFor();
  await page.getByText('Датапак не установлен').waitFor();

  const old = await env.launcher.api('POST', '/api/servers', { name: 'Старый', type: 'vanilla', mcVersion: '1.20.1', eula: true });
  const oldPage = await openRoute(env, `server/${old.server.id}?tab=storm`);
  await oldPage.getByText('Шторму нужна версия Minecraft 1.20.5 или новее (на сервере 1.20.1)').waitFor();
  for (const p of [page, oldPage]) assertNoConsoleErrors(p);
});
