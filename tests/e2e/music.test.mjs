// The background music as the page shows it: blocked autoplay waits for a gesture, a running
// game ducks it, and a remote device keeps its own on/off choice.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { assertNoConsoleErrors, newPage, patchState, useLauncherAndBrowser } from './harness.mjs';

// Own tracks chosen but none uploaded: the generated music plays. The browser follows a desktop
// browser's policy: sound only after the user has interacted with the page.
const env = useLauncherAndBrowser(
  { settings: { uiLang: 'ru', musicSource: 'files' } },
  { args: ['--autoplay-policy=document-user-activation-required'] },
);

test('music waits for the first click when autoplay is blocked, then ducks while a game runs', async () => {
  const page = await newPage(env.browser);
  let gameRunning = false;
  await patchState(page, (st) => ({ ...st, games: gameRunning ? [{ instanceId: 'x', running: true, crashed: false }] : [] }));
  await page.goto(`${env.launcher.url}/?t=${env.launcher.token}#/play`);
  const button = page.locator('.sidebar .music-btn');
  // Only counting here: waiting through the page's own scripts would count as a user gesture.
  await page.waitForTimeout(1500);
  assert.equal(await page.locator('.sidebar .music-btn.on').count(), 1, 'wanted');
  assert.equal(await page.locator('.sidebar .music-btn.playing').count(), 0, 'playing before any gesture');

  await page.mouse.click(700, 790);
  await page.locator('.sidebar .music-btn.playing').waitFor();
  assert.match(await page.locator('.music-card').innerText(), /Спокойная/);

  gameRunning = true;
  await page.locator('.sidebar .music-btn.playing').waitFor({ state: 'detached' });
  assert.equal(await button.getAttribute('aria-pressed'), 'true');
  gameRunning = false;
  await page.locator('.sidebar .music-btn.playing').waitFor();

  // Switching off is a setting on the local machine.
  await button.click();
  await page.locator('.sidebar .music-btn.on').waitFor({ state: 'detached' });
  for (let i = 0; i < 50 && !(await env.launcher.api('GET', '/api/settings')).settings.musicOff; i++) await page.waitForTimeout(100);
  assert.equal((await env.launcher.api('GET', '/api/settings')).settings.musicOff, true);
  await button.click();
  assertNoConsoleErrors(page);
});

test('a remote phone keeps music off by default, hides the phone page and offers installing once', async () => {
  const page = await newPage(env.browser, { width: 390, height: 844 });
  await page.context().addInitScript(() => { window.ontouchstart = null; });
  await patchState(page, (st) => ({ ...st, isLocal: false }));
  await page.goto(`${env.launcher.url}/?t=${env.launcher.token}#/play`);
  await page.locator('#main [data-page="play"]').waitFor();
  assert.equal(await page.locator('#bottomnav a[href="#/phone"]').count(), 0);
  assert.equal(await page.locator('#nav a[href="#/phone"]').count(), 0);
  assert.equal(await page.locator('.topbar .music-btn.on').count(), 0);

  const hint = page.locator('.install-hint', { hasText: 'Tavro как приложение' });
  await hint.waitFor();
  await hint.getByRole('button', { name: 'Закрыть' }).click();
  assert.equal(await page.evaluate(() => localStorage.getItem('tavro-install-hint')), '1');

  await page.locator('.topbar .music-btn').click();
  await page.locator('.topbar .music-btn.on').waitFor();
  assert.equal(await page.evaluate(() => localStorage.getItem('tavro-music')), 'on');
  assert.equal((await env.launcher.api('GET', '/api/settings')).settings.musicOff, false);
  await page.reload();
  await page.locator('#main [data-page="play"]').waitFor();
  assert.equal(await page.locator('.install-hint').count(), 0);
  await page.locator('.topbar .music-btn.on').waitFor();
  assertNoConsoleErrors(page);
});
