// The translation layer: every Russian text of every module of the web client has an English
// form once the modules are loaded in the page, and (without a browser) the pattern rules
// rewrite the launcher's task texts with their names and numbers intact.
import assert from 'node:assert/strict';
import { readdirSync, readFileSync } from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';
import { fileURLToPath, pathToFileURL } from 'node:url';
import vm from 'node:vm';

import { assertNoConsoleErrors, openRoute, useLauncherAndBrowser } from './harness.mjs';

const WEB = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../src/web');
const CYRILLIC = /[\u0400-\u04FF]/;

const env = useLauncherAndBrowser();

// Every script module of the web client, as paths relative to the web folder.
function modules(dir = WEB) {
  return readdirSync(dir, { withFileTypes: true }).flatMap((e) => {
    const p = path.join(dir, e.name);
    if (e.isDirectory()) return modules(p);
    return p.endsWith('.js') ? [path.relative(WEB, p).split(path.sep).join('/')] : [];
  });
}

// A fresh copy of the layer over a stub storage that starts with `stored` as "tavro-lang".
let copies = 0;
async function loadI18n(stored) {
  const items = new Map(stored == null ? [] : [['tavro-lang', stored]]);
  globalThis.localStorage = {
    getItem: (k) => (items.has(k) ? items.get(k) : null),
    setItem: (k, v) => items.set(k, String(v)),
  };
  const document = { documentElement: { lang: '' } };
  globalThis.document = document;
  const i18n = await import(`${pathToFileURL(path.join(WEB, 'i18n.js'))}?copy=${++copies}`);
  return { i18n, items, document };
}

// Characters after which a "/" starts a regular expression rather than a division.
const REGEX_AFTER = new Set([...'(,=:[!&|?{;+-*%<>~^']);
const REGEX_KEYWORDS = new Set(['return', 'typeof', 'case', 'in', 'of', 'new', 'delete', 'void', 'throw', 'else', 'do', 'yield', 'await']);

// String literals of a script with their line numbers; comments and regular expressions are
// skipped. A template literal with substitutions yields its text parts joined by "${}", so a
// Russian sentence built that way shows up as untranslatable instead of being missed.
const literals = vm.createContext({});

function stringLiterals(src) {
  const out = [];
  let i = 0;
  let line = 1;
  let prev = '';  // the last significant token, to tell a regular expression from a division
  let depth = 0;  // of braces, to find the "}" that closes a template's "${"
  const openTemplates = [];  // templates whose "${…}" is being read, innermost last
  const readQuoted = (quote) => {
    const start = i;
    for (i++; i < src.length && src[i] !== quote; i++) if (src[i] === '\\') i++;
    i++;
    // The literal evaluated, so its escapes read exactly as the browser reads them.
    return { text: vm.runInContext(src.slice(start, i), literals), line };
  };
  // Reads a template's text from i to its end or to the next "${".
  const readTemplate = (t) => {
    let text = '';
    while (i < src.length && src[i] !== '`' && !(src[i] === '$' && src[i + 1] === '{')) {
      if (src[i] === '\\') text += src[++i];
      else text += src[i];
      if (src[i] === '\n') line++;
      i++;
    }
    t.parts.push(text);
    if (src[i] === '`') {
      i++;
      out.push({ text: t.parts.join('${}'), line: t.line });
    } else {
      i += 2;
      t.depth = depth++;
      openTemplates.push(t);
    }
  };
  while (i < src.length) {
    const c = src[i];
    if (c === '\n') { line++; i++; continue; }
    if (/\s/.test(c)) { i++; continue; }
    if (c === '/' && src[i + 1] === '/') { while (i < src.length && src[i] !== '\n') i++; continue; }
    if (c === '/' && src[i + 1] === '*') {
      const end = src.indexOf('*/', i + 2);
      for (const ch of src.slice(i, end)) if (ch === '\n') line++;
      i = end + 2;
      continue;
    }
    if (c === '"' || c === "'") { out.push(readQuoted(c)); prev = 'str'; continue; }
    if (c === '`') {
      i++;
      readTemplate({ parts: [], line });
      prev = 'str';
      continue;
    }
    if (c === '/' && (prev === '' || REGEX_AFTER.has(prev) || REGEX_KEYWORDS.has(prev))) {
      let inClass = false;
      for (i++; i < src.length; i++) {
        if (src[i] === '\\') { i++; continue; }
        if (src[i] === '[') inClass = true;
        else if (src[i] === ']') inClass = false;
        else if (src[i] === '/' && !inClass) break;
      }
      i++;
      while (/[a-z]/.test(src[i])) i++;
      prev = 'regex';
      continue;
    }
    if (c === '{') depth++;
    if (c === '}' && --depth === openTemplates.at(-1)?.depth) {
      i++;
      readTemplate(openTemplates.pop());
      prev = 'str';
      continue;
    }
    const word = /^[A-Za-z_$][\w$]*|^\d[\w.]*/.exec(src.slice(i, i + 64));
    if (word) { prev = REGEX_KEYWORDS.has(word[0]) ? word[0] : 'id'; i += word[0].length; continue; }
    prev = c === ')' || c === ']' || c === '}' ? 'id' : c;
    i++;
  }
  return out;
}

// Russian literals of the modules that are data rather than display text.
const NOT_SHOWN = new Set([
  // Shown as they are in either language: a language picks itself in its own tongue.
  'Choose Language / Выберите язык',
  'Русский',
  // The "ё" → "е" folding of secret words.
  'е',
  // Units of fmtCount and fmtSize, which pick the English ones themselves.
  ' тыс.', ' млн', ' Б', ' КБ', ' МБ', ' ГБ',
]);
// Object literals whose Russian strings are words the user types, not words shown to them.
const DATA_BLOCKS = ['SECRET_WORDS'];

// Lines of `src` inside a data block, and the names of the blocks found there.
function dataLines(src) {
  const lines = new Set();
  const found = [];
  for (const name of DATA_BLOCKS) {
    const start = src.indexOf(`const ${name} = {`);
    if (start === -1) continue;
    found.push(name);
    const end = src.indexOf('\n};', start);
    const first = src.slice(0, start).split('\n').length;
    const last = src.slice(0, end).split('\n').length;
    for (let l = first; l <= last; l++) lines.add(l);
  }
  return { lines, found };
}

test('the tokenizer finds strings and skips comments and regular expressions', () => {
  const src = [
    '// "в комментарии"',
    'const a = "один", b = \'два\'; /* "в блоке" */',
    'if (/войдите "в" аккаунт/i.test(x)) y = a / 2 / 3;',
    'const t = `три ${n ? "четыре" : `пять ${m}`} шесть`;',
    'const o = { k: `семь` };',
    'const e = "Wi\\u2011Fi \\"да\\"";',
  ].join('\n');
  assert.deepEqual(stringLiterals(src).map((s) => [s.line, s.text]), [
    [2, 'один'], [2, 'два'], [4, 'четыре'], [4, 'пять ${}'], [4, 'три ${} шесть'], [5, 'семь'], [6, 'Wi\u2011Fi "да"'],
  ]);
});

test('every Russian text of every module has an English form', async () => {
  const texts = new Map();  // text -> "file:line" of its first use
  const blocks = [];
  for (const file of modules()) {
    if (file === 'i18n.js') continue;  // the dictionary itself
    const src = readFileSync(path.join(WEB, file), 'utf8');
    const { lines, found } = dataLines(src);
    blocks.push(...found);
    for (const { text, line } of stringLiterals(src)) {
      if (!CYRILLIC.test(text) || NOT_SHOWN.has(text) || lines.has(line) || texts.has(text)) continue;
      texts.set(text, `${file}:${line}`);
    }
  }
  assert.deepEqual(blocks.sort(), [...DATA_BLOCKS].sort(), 'every data block is found in some module');

  // Every module loaded into the page adds its texts, as it does when its page first shows.
  const page = await openRoute(env, 'play');
  const russian = await page.evaluate(async ({ files, texts }) => {
    for (const f of files) await import(`/${f}`);
    const { setLang, tr } = await import('/i18n.js');
    setLang('en');
    return texts.filter((t) => /[\u0400-\u04FF]/.test(tr(t)));
  }, { files: modules(), texts: [...texts.keys()] });
  const list = russian.map((t) => `  ${texts.get(t)}  ${JSON.stringify(t)}`).join('\n');
  assert.equal(russian.length, 0, `${russian.length} texts stay Russian in English:\n${list}`);
  // A text two modules translate shows up as a console error.
  assertNoConsoleErrors(page);
});

test('the rules rewrite task texts with their names and numbers', async () => {
  const { i18n } = await loadI18n('en');
  const cases = [
    ['Установка «Выживание с друзьями»', 'Installing “Выживание с друзьями”'],
    ['Запуск «Мир 1.20»', 'Launching “Мир 1.20”'],
    ['Проверка «Fabric»', 'Checking “Fabric”'],
    ['Открываю «Сказка» в Minecraft Launcher', 'Opening “Сказка” in Minecraft Launcher'],
    ['Скачиваю описание Minecraft 1.20.1', 'Downloading the Minecraft 1.20.1 description'],
    ['Скачиваю Minecraft 24w14a', 'Downloading Minecraft 24w14a'],
    ['Читаю описание версии 1.20.1-forge-47.2.0', 'Reading the description of version 1.20.1-forge-47.2.0'],
    ['Скачиваю Java 17 (Eclipse Temurin, ~50 МБ)', 'Downloading Java 17 (Eclipse Temurin, ~50 MB)'],
    ['Скачиваю Java 21 от Eclipse Temurin', 'Downloading Java 21 from Eclipse Temurin'],
    ['Скачиваю Java 8', 'Downloading Java 8'],
    ['Использую Java, найденную на компьютере: C:\\Java\\jdk-17', 'Using the Java found on this computer: C:\\Java\\jdk-17'],
    ['Устанавливаю Forge 47.2.0 (это может занять пару минут)', 'Installing Forge 47.2.0 (this may take a couple of minutes)'],
    ['Скачиваю установщик NeoForge 20.4.80', 'Downloading the NeoForge 20.4.80 installer'],
    ['Библиотеки: 3 из 40', 'Libraries: 3 of 40'],
    ['Ресурсы: 1200 из 3400', 'Assets: 1200 of 3400'],
    ['Индекс ресурсов: 0 из 1', 'Asset index: 0 of 1'],
    ['Java 17: 5 из 300', 'Java 17: 5 of 300'],
    ['Что-то новое: 1 из 2', 'Что-то новое: 1 of 2'],
    ['внутренняя ошибка: std::bad_alloc', 'internal error: std::bad_alloc'],
    ['client.jar: контрольная сумма не совпала: client.jar', 'client.jar: checksum mismatch: client.jar'],
    ['не удалось запустить Java: сервер ответил 404 (example.org/x): Not Found',
      "couldn't start Java: the server answered 404 (example.org/x): Not Found"],
    ['установщик Forge завершился с ошибкой: код 1\nстрока лога', 'the Forge installer failed: код 1\nстрока лога'],
    ['не удалось скачать Java 17.\nMojang: список Java недоступен: timeout\nEclipse Temurin: нет сборки для этой системы\n' +
      'Можно установить Java 17 вручную и указать путь в Настройках',
      "couldn't download Java 17.\nMojang: the Java list is unavailable: timeout\nEclipse Temurin: no build for this system\n" +
      'You can install Java 17 yourself and set its path in Settings'],
    ['«мелодия.txt» — не аудиофайл. Подойдут mp3, ogg, wav, m4a, flac', '“мелодия.txt” is not an audio file. Use mp3, ogg, wav, m4a or flac'],
    ['Импорт сборки Сказка.mrpack', 'Importing modpack Сказка.mrpack'],
    ['Скачиваю сборку Fabulously Optimized', 'Downloading modpack Fabulously Optimized'],
    ['Скачиваю Sodium', 'Downloading Sodium'],
    ['Моды сборки: 3 из 200', 'Modpack mods: 3 of 200'],
    ['Зависимость Fabric API не найдена для 1.20.1 — пропускаю', 'Dependency Fabric API not found for 1.20.1 — skipping'],
    ['Не удалось поставить зависимость: Modrinth: сервер ответил 404 (example.org/v): Not Found',
      "Couldn't install a dependency: Modrinth: the server answered 404 (example.org/v): Not Found"],
    ['у «Sodium» нет версии для Minecraft 1.20.1 Fabric', '“Sodium” has no version for Minecraft 1.20.1 Fabric'],
    ['автор «JEI» запретил скачивание через сторонние лаунчеры. Скачайте файл вручную: https://www.curseforge.com/minecraft/mc-mods/jei/files/1',
      'the author of “JEI” forbids downloads through other launchers. Download the file by hand: https://www.curseforge.com/minecraft/mc-mods/jei/files/1'],
    ['3 файл(ов) авторы разрешили скачивать только вручную — скачайте их по ссылкам и положите в папку сборки',
      '3 file(s) may only be downloaded by hand, as their authors wish — download them from the links and put them into the instance folder'],
    ['modrinth.index.json повреждён: unexpected end', 'modrinth.index.json is damaged: unexpected end'],
    ['Исправление модов «Сказка»', 'Fixing the mods of “Сказка”'],
    ['Подбираю версии 3 модов под Fabric 1.20.1', 'Looking for versions of 3 mods for Fabric 1.20.1'],
    ['будет: конфликтует с Sodium (ускорение графики), оставлен Sodium', 'to do: conflicts with Sodium (rendering speed-up), Sodium is kept'],
    ['мод не для Forge (fabric) — поищу подходящую версию, иначе выключу', 'not a mod for Forge (fabric) — will look for a fitting version, else disable it'],
    ['мод для другой версии Minecraft (1.19.x), подходящей версии не нашлось', 'a mod for another Minecraft version (1.19.x), no fitting version found'],
    ['просит Fabric API версии >=0.90, а стоит 0.80.0', 'asks for Fabric API version >=0.90, but 0.80.0 is installed'],
    ['нужен мод «cool_lib» — найдите его вручную в каталоге', 'needs mod “cool_lib” — find it in the catalog yourself'],
    // A translated template with a Russian name in it comes back through tr unharmed.
    ['Instance “Мир: Ночь” is ready', 'Instance “Мир: Ночь” is ready'],
    ['1 мод', '1 mod'],
    ['21 мод', '21 mods'],
    ['3 мода', '3 mods'],
    ['11 модов', '11 mods'],
    ['2 сборки', '2 instances'],
    ['1 файл', '1 file'],
    ['5 игроков', '5 players'],
    ['1 скачивание', '1 download'],
    ['12K скачиваний', '12K downloads'],
    ['1.5M скачивания', '1.5M downloads'],
  ];
  const wrong = cases.filter(([ru, en]) => i18n.tr(ru) !== en).map(([ru, en]) => `  ${ru} → ${i18n.tr(ru)} (want ${en})`);
  assert.equal(wrong.length, 0, `wrong translations:\n${wrong.join('\n')}`);
});

test('Russian passes through unchanged, and so does English text', async () => {
  const ru = (await loadI18n(null)).i18n;
  assert.equal(ru.getLang(), 'ru');
  for (const text of ['Играть', 'Установка «Мир»', 'Библиотеки: 3 из 40', 'anything'])
    assert.equal(ru.tr(text), text);
  assert.equal(ru.tr(null), null);

  const en = (await loadI18n('en')).i18n;
  for (const text of ['Fabric', 'OK', '1.20.1', 'Preview ', '']) assert.equal(en.tr(text), text);
  assert.equal(en.tr('Играть'), 'Play');
  assert.equal(en.tr('Текст, которого нет в словаре'), 'Текст, которого нет в словаре');
});

test('setLang switches, stores the choice and says whether it changed', async () => {
  const { i18n, items, document } = await loadI18n('ru');
  assert.equal(document.documentElement.lang, 'ru');
  assert.equal(i18n.setLang('en'), true);
  assert.equal(i18n.getLang(), 'en');
  assert.equal(items.get('tavro-lang'), 'en');
  assert.equal(document.documentElement.lang, 'en');
  assert.equal(i18n.setLang('en'), false);
  assert.equal(i18n.setLang('de'), true, 'anything but "en" means Russian');
  assert.equal(i18n.getLang(), 'ru');
  assert.equal(items.get('tavro-lang'), 'ru');
  assert.equal(i18n.tr('Играть'), 'Играть');
});
