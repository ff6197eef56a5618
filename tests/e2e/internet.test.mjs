// The server page's internet panel against the real launcher and a fake home router (in the
// e2e services): switched on for a running server it shows the address friends use on the
// internet; when the router's own address is grey it warns that forwarding cannot help.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';

import { assertNoConsoleErrors, openRoute, screenshot, useLauncherAndBrowser } from './harness.mjs';

const env = useLauncherAndBrowser({ settings: { uiLang: 'ru' } });

// The fake services' own address, from the endpoints the launcher was given.
function servicesBase() {
  const endpoints = JSON.parse(fs.readFileSync(path.join(env.launcher.dataDir, 'endpoints.json'), 'utf8'));
  return new URL(endpoints.publicIp[0]).origin;
}

test('the internet switch on a running server: open with the address, then a grey address', async () => {
  const { server } = await env.launcher.api('POST', '/api/servers', { name: 'Через интернет', type: 'vanilla', mcVersion: '1.20.1', eula: true });
  const page = await openRoute(env, `server/${server.id}`);
  const head = page.locator('.page-head');
  await head.getByRole('button', { name: 'Запустить' }).click({ timeout: 60_000 });
  await head.getByText('Работает').waitFor({ timeout: 60_000 });

  const panel = page.locator('.internet-panel');
  await panel.getByText('Выключено: сервер виден только в домашней сети.').waitFor();
  await panel.locator('label.switch').click();
  const address = server.port === 25565 ? '203.0.113.7' : `203.0.113.7:${server.port}`;
  await panel.locator('.net-open').getByRole('button', { name: address }).waitFor({ timeout: 30_000 });
  await panel.getByText(`Порты открыты: ${server.port}/TCP`).waitFor();
  const view = await env.launcher.api('GET', `/api/servers/${server.id}`);
  assert.deepEqual([view.internet, view.net.state, view.net.externalIp], [true, 'open', '203.0.113.7']);
  await screenshot(page, 'server-internet-open-1280.png');

  // The provider's grey address: switched off and on again, the mapping is made but the
  // panel warns and points to the other ways.
  const res = await fetch(`${servicesBase()}/gateway/external-ip`, { method: 'POST', body: '100.72.5.9' });
  assert.equal(res.status, 200);
  await panel.locator('label.switch').click();
  await panel.getByText('Выключено: сервер виден только в домашней сети.').waitFor({ timeout: 30_000 });
  await panel.locator('label.switch').click();
  const warning = panel.locator('.net-cgnat');
  await warning.waitFor({ timeout: 30_000 });
  assert.match(await warning.textContent(), /«серый» адрес \(100\.72\.5\.9\)/);
  await panel.getByText('Если не получилось — другие способы').click();
  await panel.getByRole('button', { name: 'Запустить playit.gg' }).waitFor();
  await screenshot(page, 'server-internet-cgnat-1280.png');

  await head.getByRole('button', { name: 'Стоп' }).click();
  await head.getByText('Выключен').waitFor({ timeout: 30_000 });
  await panel.getByText('Порты откроются на роутере, когда сервер запустится.').waitFor();
  assert.equal((await env.launcher.api('GET', `/api/servers/${server.id}`)).net.state, 'off');
  assertNoConsoleErrors(page);
});
