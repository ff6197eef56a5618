// The assistant widget against the real launcher: built-in answers without a key, answers of
// the fake Messages API with one (mark-up drawn as elements), and a refused key shown in
// place of the question.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { assertNoConsoleErrors, openRoute, screenshot, useLauncherAndBrowser } from './harness.mjs';

const env = useLauncherAndBrowser({ settings: { uiLang: 'ru' } });

async function openWidget() {
  const page = await openRoute(env, 'play');
  await page.locator('.assist-btn').click();
  await page.locator('.assist-panel').waitFor();
  return page;
}

const bot = (page) => page.locator('.assist-log .assist-msg.bot:not(.pending)');

test('without a key the widget answers from the built-in table', async () => {
  await env.launcher.api('POST', '/api/settings', { aiKey: '' });
  const page = await openWidget();
  await page.locator('.assist-banner').getByText('добавьте ключ ИИ', { exact: false }).waitFor();
  await page.locator('.assist-suggest .chip', { hasText: 'Как разбанить игрока на сервере?' }).click();
  const answer = bot(page).nth(1);
  await answer.getByText('встроенная подсказка').waitFor();
  assert.match(await answer.innerText(), /Разбанить игрока в Tavro/);
  // Bullets become a list and backticks code elements.
  assert.equal(await answer.locator('li').count(), 2);
  assert.equal(await answer.locator('code').first().innerText(), 'pardon Ник');
  assert.doesNotMatch(await answer.innerText(), /[`•]/);
  assert.equal(await page.locator('.assist-suggest').count(), 0);

  // Shift+Enter breaks the line, Enter sends.
  const input = page.locator('.assist-input');
  await input.fill('как поставить');
  await input.press('Shift+Enter');
  await input.type('шейдеры');
  assert.equal(await input.inputValue(), 'как поставить\nшейдеры');
  await input.press('Enter');
  await bot(page).nth(2).getByText('Iris', { exact: false }).waitFor();
  assert.equal(await input.inputValue(), '');
  assert.equal(await page.locator('.assist-msg.user').count(), 2);
  await screenshot(page, 'assistant-builtin-1280.png');
  assertNoConsoleErrors(page);
});

test('with a key the widget shows the service answer drawn from its mark-up', async () => {
  await env.launcher.api('POST', '/api/settings', { aiKey: 'e2e-ai-key' });
  const page = await openWidget();
  await page.locator('.assist-banner').waitFor({ state: 'hidden' });
  const input = page.locator('.assist-input');
  await input.fill('Привет, помощник');
  await input.press('Enter');
  const answer = bot(page).nth(1);
  await answer.locator('b', { hasText: 'Привет, помощник' }).waitFor();
  assert.equal(await answer.locator('.assist-h b').innerText(), 'Ответ ИИ');
  assert.deepEqual(await answer.locator('li').allInnerTexts(), ['сообщений: 1', 'команда pardon Ник']);
  assert.equal(await answer.locator('.assist-builtin').count(), 0);
  assert.doesNotMatch(await answer.innerText(), /[#*`]/);

  // The second question goes with the history.
  await input.fill('Ещё вопрос');
  await input.press('Enter');
  await bot(page).nth(2).getByText('сообщений: 3').waitFor();
  await screenshot(page, 'assistant-ai-1280.png');
  assertNoConsoleErrors(page);
});

test('a refused key is shown in place of the question, which goes back to the text box', async () => {
  await env.launcher.api('POST', '/api/settings', { aiKey: 'wrong-key' });
  const page = await openWidget();
  const input = page.locator('.assist-input');
  await input.fill('Что такое Tavro?');
  await input.press('Enter');
  await page.locator('.assist-msg.error', { hasText: 'ключ ИИ не подошёл — проверьте его в Настройках' }).waitFor();
  assert.equal(await page.locator('.assist-msg.user').count(), 0);
  assert.equal(await input.inputValue(), 'Что такое Tavro?');
  assertNoConsoleErrors(page);
});
