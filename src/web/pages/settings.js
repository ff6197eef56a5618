// The settings page ("#/settings"): language, game memory and Java, appearance (theme, accent,
// scale, home-screen picture, secret word), music and own tracks, the assistant's key and model,
// the Microsoft client id, and quitting the launcher.
// Routes: GET and POST /api/settings, GET /api/java, POST and DELETE /api/ui/hero,
// POST /api/music, DELETE /api/music/{name}, POST /api/quit.
import { addTexts, getLang, tr } from "../i18n.js";
import { $, card, clear, field, fmtSize, h, icon, pageHead, raw, segmented, toggle } from "../core/dom.js";
import { ACCENTS, act, api, applyUI, confirmBox, errorBox, MOODS, music, pickFiles, poll, route, S, saveUI, secretKind, setMusicOn, stale, THEMES, toast, uploadFiles } from "../core/shell.js";

addTexts({
  "Применить": "Apply",
  "Закрыть Tavro": "Quit Tavro",

  // Settings
  "Язык": "Language",
  "Игра": "Game",
  "Память для игры, МБ": "Game memory, MB",
  "На компьютере: ": "This computer has ",
  "Ищем Java…": "Looking for Java…",
  "На компьютере Java не найдена — лаунчер скачает нужную сам.": "No Java found on this computer — the launcher will download the right one itself.",
  "Сначала искать Java на компьютере. Если подходящей нет — скачать (для большинства версий это Java 17).":
    "Look for Java on this computer first. If none fits, download it (for most versions that's Java 17).",
  "Музыка в лаунчере": "Music in the launcher",
  "Что играть": "What to play",
  "Генерировать": "Generate",
  "Настроение": "Mood",
  "Громкость": "Volume",
  "Играть и во время игры": "Keep playing during games",
  "Своих треков пока нет.": "No tracks of your own yet.",
  "Загрузить треки": "Upload tracks",
  "Треки добавлены": "Tracks added",
  "Треки не загрузились": "Couldn't upload the tracks",
  "Внешний вид": "Appearance",
  "Тема": "Theme",
  "Цвет": "Color",
  "Свой цвет": "Custom color",
  "Масштаб": "Scale",
  "Картинка на главной": "Home page picture",
  "Своя картинка на главной": "Custom home page picture",
  "Убрать картинку": "Remove picture",
  "Картинка не загрузилась": "Couldn't upload the picture",
  "Картинка на главной обновлена": "Home page picture updated",
  "Секретное слово": "Secret word",
  "Секрет найден! Загляните на главную": "Secret found! Take a look at the home page",
  "Пиксельные заголовки": "Pixel headings",
  "Без рисунка неба на главной": "No sky artwork on the home page",
  "Без анимаций": "No animations",
  "С ключом API помощник отвечает умнее; без него работают встроенные подсказки.":
    "With an API key the assistant gives smarter answers; without one it uses built-in hints.",
  "Ключ API": "API key",
  "Ключ сохранён — введите новый, чтобы заменить": "Key saved — enter a new one to replace it",
  "Модель": "Model",
  "Удалить ключ": "Remove key",
  "Ключ удалён": "Key removed",
  "Client ID приложения Microsoft нужен для входа в лицензионный аккаунт.":
    "A Microsoft app Client ID is needed to sign in to a licensed account.",
  "О программе": "About",
  "Папка данных: ": "Data folder: ",
  "Выйти из лаунчера": "Quit the launcher",
  "Выйти из лаунчера?": "Quit the launcher?",
  "Tavro закроется. Запущенные игры продолжат работать.": "Tavro will close. Running games will keep going.",
  "Не получилось закрыть лаунчер": "Couldn't close the launcher",
  "Лаунчер закрыт": "The launcher is closed",
  "Это окно можно закрыть.": "You can close this window now.",
});

async function saveSettings(patch, done) {
  try {
    await api("POST", "/api/settings", patch);
    if (done) toast(done);
  } catch (e) { errorBox("Не получилось сохранить", e.message); }
  poll();
}

export async function settings(ctx) {
  const info = await api("GET", "/api/settings");
  const s = info.settings;
  const ui = S.ui || {};
  const section = (id, title, ...children) => card({ id: "set-" + id }, h("h3", null, title), children);

  const mem = h("input", { type: "number", min: 512, max: info.totalMemoryMB || null, step: 256, value: s.memoryMB || "" });
  const jvm = h("input", { type: "text", value: s.jvmArgs, placeholder: "-XX:+UseG1GC" });
  const javaPath = h("input", { type: "text", value: s.javaPath, placeholder: "Автоматически" });
  const saveGame = h("button", { class: "btn accent", onclick: () => act(saveGame, "Не получилось сохранить", () =>
    saveSettings({ memoryMB: Number(mem.value) || 2048, jvmArgs: jvm.value, javaPath: javaPath.value }, "Сохранено")) }, "Сохранить");

  const javaList = h("div", { class: "mini-list" }, h("p", { class: "muted" }, "Ищем Java…"));
  api("GET", "/api/java").then((list) => {
    if (stale(ctx)) return;
    clear(javaList, list.length ? list.map((j) => h("div", { class: "mini-row" }, h("span", { class: "chip" }, raw("Java " + j.major)), h("code", { class: "grow" }, raw(j.home)), h("small", { class: "muted" }, raw(j.version))))
      : h("p", { class: "muted" }, "На компьютере Java не найдена — лаунчер скачает нужную сам."));
  }).catch((e) => clear(javaList, h("p", { class: "muted" }, e.message)));

  const themes = h("div", { class: "themes" }, Object.entries(THEMES).map(([id, t]) => h("button", {
    type: "button", class: "theme" + ((ui.theme || "night") === id ? " on" : ""), "data-theme": id,
    style: { background: `linear-gradient(180deg, ${t[7]})` },
    onclick: (e) => { themes.querySelectorAll(".theme").forEach((b) => b.classList.toggle("on", b === e.currentTarget)); saveUI({ theme: id }); },
  }, h("i", { style: { background: t[9] } }), h("span", null, t[0]))));
  const picker = h("input", { type: "color", value: ui.accent || "#ffb347", "aria-label": "Свой цвет", onchange: () => { mark(null); saveUI({ accent: picker.value }); } });
  const mark = (btn) => accents.querySelectorAll(".swatch").forEach((b) => b.classList.toggle("on", b === btn));
  const accents = h("div", { class: "swatches" }, ACCENTS.map(([c, name]) => h("button", {
    type: "button", class: "swatch" + (ui.accent === c ? " on" : ""), style: { background: c }, title: name, "aria-label": name, "data-accent": c,
    onclick: (e) => { mark(e.currentTarget); picker.value = c; saveUI({ accent: c }); },
  })), picker);
  const scales = [];
  for (let v = 80; v <= 130; v += 5) scales.push(v);
  const scale = h("select", { "aria-label": "Масштаб", onchange: () => saveUI({ scale: Number(scale.value) }) },
    scales.map((v) => h("option", { value: v, selected: v === (ui.scale || 100) }, raw(v + " %"))));
  const secret = h("input", { type: "text", maxlength: 40, value: ui.secret || "", placeholder: "Секретное слово" });
  const saveSecret = () => {
    saveUI({ secret: secret.value.trim() });
    if (secretKind(secret.value)) toast("Секрет найден! Загляните на главную");
  };
  secret.addEventListener("keydown", (e) => { if (e.key === "Enter") saveSecret(); });
  const heroRow = h("div", { class: "row" },
    h("button", { class: "btn", onclick: (e) => pickFiles("image/jpeg,image/png,image/webp,image/gif", false, (files) => act(e.currentTarget, "Картинка не загрузилась", async () => {
      applyUI(await uploadFiles("/api/ui/hero", files)); toast("Картинка на главной обновлена"); poll(); route();
    })) }, icon("upload"), "Своя картинка на главной"),
    ui.hero ? h("button", { class: "btn ghost", onclick: (e) => act(e.currentTarget, "Не получилось", async () => { applyUI(await api("DELETE", "/api/ui/hero")); poll(); route(); }) }, icon("trash"), "Убрать картинку") : null);

  const m = S.state.music;
  const tracks = h("div", { class: "mini-list tracks" });
  const drawTracks = (list) => clear(tracks, list.length ? list.map((name) => h("div", { class: "mini-row" }, icon("note"), h("span", { class: "grow" }, raw(name)),
    h("button", { class: "icon-btn", "aria-label": "Удалить", title: "Удалить", onclick: (e) => act(e.currentTarget, "Не получилось удалить", async () => {
      drawTracks(await api("DELETE", "/api/music/" + encodeURIComponent(name))); poll();
    }) }, icon("trash")))) : h("p", { class: "muted" }, "Своих треков пока нет."));
  drawTracks(m.tracks || []);
  const volume = h("input", { type: "range", min: 5, max: 100, step: 1, value: m.volume || 35, "aria-label": "Громкость",
    oninput: () => music.setVolume(volume.value / 100), onchange: () => saveSettings({ musicVolume: Number(volume.value) }) });

  const aiKey = h("input", { type: "password", autocomplete: "off", placeholder: info.aiKeySet ? "Ключ сохранён — введите новый, чтобы заменить" : "Ключ API" });
  const aiModel = h("select", { "aria-label": "Модель" }, (info.aiModels || []).map((id) => h("option", { value: id, selected: id === s.aiModel }, raw(id))));
  const saveAI = h("button", { class: "btn accent", onclick: () => act(saveAI, "Не получилось сохранить", async () => {
    const patch = { aiModel: aiModel.value };
    if (aiKey.value.trim()) patch.aiKey = aiKey.value.trim();
    await saveSettings(patch, "Сохранено");
    route();
  }) }, "Сохранить");
  const clientId = h("input", { type: "text", value: s.msClientId, placeholder: "00000000-0000-0000-0000-000000000000" });

  return h("div", { class: "page settings" }, pageHead("Настройки"), h("div", { class: "cols" }, h("div", { class: "stack" },
    section("lang", "Язык", segmented([["ru", "Русский"], ["en", "English"]], getLang(), (lang) => saveUI({ lang }))),
    section("game", "Игра", h("div", { class: "form" },
      field("Память для игры, МБ", mem, info.totalMemoryMB ? [tr("На компьютере: "), fmtSize(info.totalMemoryMB * 1048576)] : null),
      field("Аргументы JVM", jvm), field("Путь к Java", javaPath, "Пусто — подберём сами")), h("div", { class: "row" }, saveGame)),
    section("java", "Java",
      h("label", { class: "check" }, h("input", { type: "checkbox", checked: !s.noSystemJava, onchange: (e) => saveSettings({ noSystemJava: !e.target.checked }) }),
        h("span", null, "Сначала искать Java на компьютере. Если подходящей нет — скачать (для большинства версий это Java 17).")),
      javaList),
    section("music", "Музыка",
      toggle("Музыка в лаунчере", music.on, (on) => setMusicOn(on)),
      h("div", { class: "field" }, h("span", null, "Что играть"), segmented([["gen", "Генерировать"], ["files", "Свои треки"]], m.source, (v) => saveSettings({ musicSource: v }))),
      h("div", { class: "field" }, h("span", null, "Настроение"), segmented(Object.entries(MOODS), m.style, (v) => saveSettings({ musicStyle: v }))),
      field("Громкость", volume),
      toggle("Играть и во время игры", m.inGame, (on) => saveSettings({ musicInGame: on })),
      h("div", { class: "field" }, h("span", null, "Свои треки"), tracks,
        h("div", { class: "row" }, h("button", { class: "btn", onclick: (e) => pickFiles(".mp3,.ogg,.wav,.m4a,.flac,.opus,.webm,audio/*", true, (files) => act(e.currentTarget, "Треки не загрузились", async () => {
          drawTracks(await uploadFiles("/api/music", files)); toast("Треки добавлены"); poll();
        })) }, icon("upload"), "Загрузить треки"))))),
  h("div", { class: "stack" },
    section("look", "Внешний вид",
      h("div", { class: "field" }, h("span", null, "Тема"), themes),
      h("div", { class: "field" }, h("span", null, "Цвет"), accents),
      field("Масштаб", scale),
      h("div", { class: "field" }, h("span", null, "Картинка на главной"), heroRow),
      h("div", { class: "field" }, h("span", null, "Секретное слово"), h("div", { class: "row" }, secret, h("button", { class: "btn", onclick: saveSecret }, "Применить"))),
      toggle("Пиксельные заголовки", !!ui.pixel, (on) => saveUI({ pixel: on })),
      toggle("Без рисунка неба на главной", !!ui.noArt, (on) => saveUI({ noArt: on })),
      toggle("Без анимаций", !!ui.noAnim, (on) => saveUI({ noAnim: on }))),
    section("ai", "Помощник", h("p", { class: "muted" }, "С ключом API помощник отвечает умнее; без него работают встроенные подсказки."),
      h("div", { class: "form" }, field("Ключ API", aiKey), field("Модель", aiModel)),
      h("div", { class: "row" }, saveAI, info.aiKeySet ? h("button", { class: "btn ghost", onclick: (e) => act(e.currentTarget, "Не получилось", async () => { await saveSettings({ aiKey: "" }, "Ключ удалён"); route(); }) }, icon("trash"), "Удалить ключ") : null)),
    section("ms", "Вход через Microsoft", h("p", { class: "muted" }, "Client ID приложения Microsoft нужен для входа в лицензионный аккаунт."),
      h("div", { class: "row" }, clientId, h("button", { class: "btn", onclick: (e) => act(e.currentTarget, "Не получилось сохранить", () => saveSettings({ msClientId: clientId.value }, "Сохранено")) }, "Сохранить"))),
    section("about", "О программе",
      h("p", null, raw("Tavro Launcher " + info.version)),
      h("p", { class: "muted" }, "Папка данных: ", h("code", null, raw(info.dataDir))),
      h("button", { class: "btn danger", onclick: quitLauncher }, icon("close"), "Выйти из лаунчера")))));
}

async function quitLauncher() {
  if (!(await confirmBox("Выйти из лаунчера?", "Tavro закроется. Запущенные игры продолжат работать.", "Закрыть Tavro", true))) return;
  try { await api("POST", "/api/quit"); } catch (e) { errorBox("Не получилось закрыть лаунчер", e.message); return; }
  document.body.classList.add("closed");
  clear($("#main"), h("div", { class: "page", "data-page": "closed" }, h("div", { class: "empty" }, h("h1", null, "Лаунчер закрыт"), h("p", { class: "muted" }, "Это окно можно закрыть."))));
  setTimeout(() => window.close(), 600);
}
