// The home page ("#/play"): the last instance in the sky, the list of Java instances with the
// button each one's state calls for, Bedrock, and the cards for servers, popular content, music
// and tips. It owns what the instance page shares: instance states, launching and repairing,
// badges and the live view that keeps buttons current; a crashed modded instance also offers
// the crash dialog (dialogs/crash.js).
// Routes: GET /api/instances, GET /api/bedrock, POST /api/instances/{id}/launch|kill|repair,
// POST /api/import, GET /api/content/search (installing through catalog.js),
// POST /api/servers/{id}/start|stop, POST /api/bedrock/import, POST /api/bedrock/launch.
import { addTexts, getLang, tr } from "../i18n.js";
import { card, clear, fmtCount, h, icon, pixelArt, plural, raw } from "../core/dom.js";
import { act, api, confirmBox, errorBox, every, isLocal, MOODS, music, onCleanup, onState, openLink, pickFiles, poll, route, S, secretKind, setMusicOn, stale, toast, uploadFiles, watchTask } from "../core/shell.js";

addTexts({
  "Запустить": "Start",
  "Стоп": "Stop",
  "Включить": "Turn on",
  "Выключить": "Turn off",
  "Поставить": "Install",
  "Настроить": "Customize",
  "Все": "See all",

  // Instances
  "Ванилла": "Vanilla",
  "Сборка": "Instance",
  "Новая сборка": "New instance",
  "Последняя сборка": "Last played",
  "Импорт сборки": "Import modpack",
  "Объединить сборки": "Merge instances",
  "Пока ни одной сборки. Создайте первую — это пара кликов.": "No instances yet. Create your first one — it only takes a couple of clicks.",
  "Соберите свой Minecraft": "Build your own Minecraft",
  "Любая версия, моды и сборки — всё ставится само.": "Any version, mods and modpacks — everything installs itself.",
  "Запущена": "Running",
  "Запускается": "Starting",
  "Устанавливается": "Installing",
  "Не установлена": "Not installed",
  "Вылетела": "Crashed",
  "Готова": "Ready",
  "Запуск…": "Launching…",
  "Установка…": "Installing…",
  "Доустановить": "Finish installing",
  "Журнал": "Log",
  "Найти причину": "Find the cause",
  "Игра запускается — окно появится через несколько секунд": "The game is starting — its window will appear in a few seconds",
  "Игра запускается на компьютере": "The game is starting on the computer",
  "Не удалось запустить игру": "Couldn't start the game",
  "Не получилось проверить файлы": "Couldn't check the files",
  "Сборка «%s» готова": "Instance “%s” is ready",
  "Установка не удалась": "Installation failed",
  "Закрыть игру?": "Close the game?",
  "Несохранённый прогресс в игре может пропасть.": "Unsaved progress in the game may be lost.",
  "Не получилось закрыть игру": "Couldn't close the game",
  "Импорт не удался": "Import failed",
  "Импорт начат": "Import started",

  // Home page cards
  "Работает": "Running",
  "Останавливается": "Stopping",
  "Выключен": "Stopped",
  "Упал": "Crashed",
  "Популярные моды": "Popular mods",
  "Популярные сборки": "Popular modpacks",

  // The Russian "one" form also stands for 21, 101, 12 001…; the counts on these cards are
  // large, so English reads them as many.
  "скачивание": "downloads",
  "скачивания": "downloads",
  "скачиваний": "downloads",
  "генерируется на лету": "generated on the fly",
  "Следующий трек": "Next track",
  "Совет": "Tip",
  "Ещё совет": "Another tip",
  "Сборку можно запустить и с телефона: откройте «С телефона» на компьютере и отсканируйте QR-код.":
    "You can start an instance from your phone too: open “From phone” on the computer and scan the QR code.",
  "Если игра вылетает, загляните во вкладку «Журнал» сборки — там видно, что пошло не так.":
    "If the game crashes, look at the instance's “Log” tab — it shows what went wrong.",
  "Моды для Fabric не работают на Forge и наоборот: каталог сам покажет подходящие.":
    "Fabric mods don't work on Forge and vice versa: the catalog shows only the ones that fit.",
  "Больше памяти — не всегда лучше: 4–6 ГБ хватает почти любой сборке.":
    "More memory isn't always better: 4–6 GB is enough for almost any instance.",
  "Сервер «Java + Bedrock» пускает друзей и с ПК, и с телефонов.":
    "A “Java + Bedrock” server lets friends join from both PCs and phones.",
  "В «Настройках» можно сменить тему, цвет и даже поставить свою картинку на главную.":
    "In “Settings” you can change the theme and color, and even put your own picture on the home page.",
  "Офлайн-профиль подходит для игры по локальной сети без аккаунта Microsoft.":
    "An offline profile is enough for playing over a local network without a Microsoft account.",
  "Кнопка «Проверить файлы» в настройках сборки докачает всё, что повредилось.":
    "The “Check files” button in an instance's settings downloads again anything that got damaged.",
  "Музыка в лаунчере сама затихает, когда запускается игра.": "The launcher's music fades out by itself when a game starts.",
  "Попробуйте ввести секретное слово в настройках внешнего вида.": "Try typing a secret word in the appearance settings.",
  "Готово — откройте Minecraft": "Done — open Minecraft",
  "Не удалось запустить Bedrock": "Couldn't start Bedrock",
  "Minecraft запускается": "Minecraft is starting",
  "Аддон или мир из файла": "Add-on or world from a file",
  "Minecraft для Windows": "Minecraft for Windows",
  "не установлен": "not installed",
});

// Dialogs live in dialogs/ and load when first opened.
const newInstanceDialog = () => import("../dialogs/new-instance.js").then((m) => m.newInstanceDialog());
const mergeDialog = (list) => import("../dialogs/merge.js").then((m) => m.mergeDialog(list));
const crashDialog = (inst) => import("../dialogs/crash.js").then((m) => m.crashDialog(inst));
// The catalogue page owns installing; the popular card borrows it.
const installFromCatalog = (btn, hit, target) => import("./catalog.js").then((m) => m.installContent(btn, hit, target));

export const LOADERS = [["vanilla", "Ванилла"], ["fabric", "Fabric"], ["forge", "Forge"], ["neoforge", "NeoForge"], ["quilt", "Quilt"]];
const launching = new Map();  // instance id -> task id
export const INSTANCE_COLOURS = ["#4caf6a", "#e0a43a", "#5b8def", "#c95fd6", "#e5624f", "#3fb6b0", "#8d6e63", "#7c8cff"];
export const modded = (i) => i.loader && i.loader !== "vanilla";

export function instanceColour(inst) {
  if (inst.color) return inst.color;
  let n = 0;
  for (const c of inst.id || "") n = (n * 31 + c.charCodeAt(0)) >>> 0;
  return INSTANCE_COLOURS[n % INSTANCE_COLOURS.length];
}
export const instanceBadge = (inst, size) => h("span", { class: "inst-icon" + (size ? " " + size : ""), style: { background: instanceColour(inst) } }, raw((inst.name || "?")[0].toUpperCase()));
export const instanceSub = (inst) => [raw(inst.mcVersion), " · ", inst.loaderTitle || (LOADERS.find(([id]) => id === (inst.loader || "vanilla")) || [])[1] || raw(inst.loader)];

function instanceState(inst, st) {
  const game = (st.games || []).find((g) => g.instanceId === inst.id);
  if (game && game.running) return "running";
  if (launching.has(inst.id)) return "launching";
  if ((st.tasks || []).some((t) => t.status === "running" && t.title.includes("«" + inst.name + "»"))) return "busy";
  if (!inst.installed) return "incomplete";
  if (game && game.crashed) return "crashed";
  return "ready";
}

async function launch(inst) {
  try {
    const r = await api("POST", `/api/instances/${inst.id}/launch`);
    launching.set(inst.id, r.taskId);
    watchTask(r.taskId, {
      onDone: (t) => {
        launching.delete(inst.id);
        toast((t.result && t.result.note) || (isLocal() ? "Игра запускается — окно появится через несколько секунд" : "Игра запускается на компьютере"));
      },
      onError: (t) => { launching.delete(inst.id); launchFailed(t.error || t.message); },
    });
  } catch (e) { launchFailed(e.message); }
}

function launchFailed(message) {
  if (/войдите в аккаунт/i.test(message)) { toast(message, "error"); location.hash = "#/account"; return; }
  errorBox("Не удалось запустить игру", message);
}

export function repair(inst, btn, onDone) {
  return act(btn, "Не получилось проверить файлы", async () => {
    const r = await api("POST", `/api/instances/${inst.id}/repair`);
    watchTask(r.taskId, { onDone: () => { toast(tr("Сборка «%s» готова").replace("%s", inst.name)); if (onDone) onDone(); }, onError: (t) => errorBox("Установка не удалась", t.error) });
  });
}

// The button that fits the instance's state; redrawn only when the state changes.
export function instanceButton(inst, state, onChanged, big) {
  const cls = "btn" + (big ? " big" : "");
  switch (state) {
    case "running":
      return h("button", { class: cls + " danger", onclick: async (e) => {
        if (!(await confirmBox("Закрыть игру?", "Несохранённый прогресс в игре может пропасть.", "Закрыть", true))) return;
        act(e.currentTarget, "Не получилось закрыть игру", () => api("POST", `/api/instances/${inst.id}/kill`).then(poll));
      } }, icon("stop"), "Закрыть");
    case "launching": return h("button", { class: cls + " accent", disabled: true }, h("span", { class: "spinner" }), "Запуск…");
    case "busy": return h("button", { class: cls, disabled: true }, h("span", { class: "spinner" }), "Установка…");
    case "incomplete": return h("button", { class: cls, onclick: (e) => repair(inst, e.currentTarget, onChanged) }, icon("refresh"), "Доустановить");
    default: return [
      h("button", { class: cls + " accent", onclick: () => { launch(inst); poll(); } }, icon("play"), "Играть"),
      state === "crashed" ? h("a", { class: "btn ghost" + (big ? " big" : ""), href: `#/instance/${encodeURIComponent(inst.id)}?tab=log` }, "Журнал") : null,
      state === "crashed" && modded(inst) ? h("button", { class: "btn ghost" + (big ? " big" : ""), onclick: () => crashDialog(inst) }, "Найти причину") : null,
    ];
  }
}

const STATE_LABELS = { running: "Запущена", launching: "Запускается", busy: "Устанавливается", incomplete: "Не установлена", crashed: "Вылетела", ready: "Готова" };

// Keeps the state-dependent parts of instance views current on every poll without redrawing
// anything whose state did not change.
export function liveInstances(onTasksChanged) {
  const slots = [];
  let taskKey = null;
  const bind = (inst, el, make) => { slots.push({ inst, el, make, state: null }); };
  const update = (st) => {
    for (const s of slots) {
      const state = instanceState(s.inst, st);
      if (state === s.state) continue;
      s.state = state;
      clear(s.el, s.make(state));
    }
    // A task that starts or ends may change what the launcher knows of an instance (an
    // install sets "installed"), however short it ran between two polls.
    const key = JSON.stringify((st.tasks || []).map((t) => [t.id, t.status]));
    if (taskKey !== null && key !== taskKey) onTasksChanged();
    taskKey = key;
  };
  onState(update);
  return { bind, update, reset: () => { slots.length = 0; } };
}

export async function play(ctx) {
  const [insts, bedrock] = await Promise.all([api("GET", "/api/instances"), api("GET", "/api/bedrock").catch(() => null)]);
  const page = h("div", { class: "page play" });
  const heroSlot = h("div");
  const listSlot = h("div");
  let list = insts;
  const reload = async () => {
    let fresh;
    try { fresh = await api("GET", "/api/instances"); } catch { return; }
    if (stale(ctx) || JSON.stringify(fresh) === JSON.stringify(list)) return;
    list = fresh;
    draw();
  };
  const live = liveInstances(reload);

  function draw() {
    live.reset();
    const st = S.state;
    const hero = list.find((i) => i.id === st.lastInstance) || list.find((i) => i.installed) || list[0];
    clear(heroSlot, heroCard(hero, live));
    const tiles = list.map((inst) => {
      const actions = h("div", { class: "tile-actions" });
      const status = h("span", { class: "tile-status" });
      live.bind(inst, actions, (s) => instanceButton(inst, s, reload));
      live.bind(inst, status, (s) => h("span", { class: "dot " + s }, STATE_LABELS[s]));
      return h("div", { class: "tile", "data-instance": inst.id },
        h("a", { class: "tile-main", href: `#/instance/${encodeURIComponent(inst.id)}` }, instanceBadge(inst),
          h("span", { class: "tile-text" }, h("b", null, raw(inst.name)), h("small", null, instanceSub(inst)))),
        status, actions);
    });
    const canMerge = list.some(modded) && list.length >= 2;
    clear(listSlot, h("div", { class: "section-head" }, h("h2", null, "Java Edition"), h("div", { class: "head-actions" },
      canMerge ? h("button", { class: "btn", onclick: () => mergeDialog(list) }, "Объединить сборки") : null,
      h("button", { class: "btn", onclick: (e) => importPack(e.currentTarget) }, icon("upload"), "Импорт сборки"),
      h("button", { class: "btn accent", onclick: () => newInstanceDialog() }, icon("plus"), "Новая сборка"))),
      tiles.length ? h("div", { class: "tiles" }, tiles) : h("p", { class: "muted" }, "Пока ни одной сборки. Создайте первую — это пара кликов."));
    live.update(st);
  }
  draw();
  const side = h("div", { class: "side" }, serversCard(), popularCard(list, ctx), musicCard(), tipCard());
  return clear(page, h("div", { class: "play-grid" }, h("div", { class: "play-main" }, heroSlot, listSlot, bedrockSection(bedrock)), side));
}

function sky(...children) {
  return h("div", { class: "sky" },
    h("div", { class: "sky-art", "aria-hidden": "true" },
      h("i", { class: "moon" }), h("i", { class: "stars" }), h("i", { class: "cloud c1" }), h("i", { class: "cloud c2" }),
      h("i", { class: "hill back" }), h("i", { class: "hill front" }), secretPicture()),
    h("div", { class: "sky-content" }, children));
}

function heroCard(inst, live) {
  if (!inst) {
    return h("div", { class: "hero empty-hero" }, sky(h("h1", null, "Соберите свой Minecraft"),
      h("p", null, "Любая версия, моды и сборки — всё ставится само."),
      h("button", { class: "btn accent big", onclick: () => newInstanceDialog() }, icon("plus"), "Новая сборка")));
  }
  const actions = h("div", { class: "hero-actions" });
  live.bind(inst, actions, (s) => [instanceButton(inst, s, null, true),
    h("a", { class: "btn ghost big", href: `#/instance/${encodeURIComponent(inst.id)}` }, icon("gear"), "Сборка")]);
  return h("div", { class: "hero", "data-instance": inst.id }, sky(
    h("small", { class: "hero-kicker" }, "Последняя сборка"),
    h("h1", { class: "hero-title" }, raw(inst.name)),
    h("p", { class: "hero-sub" }, instanceSub(inst)),
    actions));
}

function importPack(btn) {
  pickFiles(".mrpack,.zip", false, (files) => act(btn, "Импорт не удался", async () => {
    const r = await uploadFiles("/api/import", files);
    toast("Импорт начат");
    watchTask(r.taskId, { onDone: () => route(), onError: (t) => errorBox("Импорт не удался", t.error) });
  }));
}

const SERVER_STATUS = { running: "Работает", starting: "Запускается", stopping: "Останавливается", stopped: "Выключен", crashed: "Упал" };
// A server's status, with the number of players online while it runs.
export const serverStatus = (s) => h("small", { class: "status " + s.status }, SERVER_STATUS[s.status] || raw(s.status),
  s.status === "running" ? raw(" · " + (s.players || []).length) : null);

function serversCard() {
  const body = h("div", { class: "mini-list" });
  const el = card({ class: "servers-card", hidden: true }, h("div", { class: "card-head" }, h("h3", null, "Серверы"), h("a", { href: "#/servers" }, "Все")), body);
  let key = null;
  const draw = (st) => {
    const list = (st.servers || []).slice(0, 4);
    const k = JSON.stringify([getLang(), list]);
    if (k === key) return;
    key = k;
    el.hidden = !list.length;
    clear(body, list.map((s) => {
      const on = s.status === "running" || s.status === "starting";
      const action = on ? "stop" : "start";
      return h("div", { class: "mini-row" }, h("a", { href: `#/server/${encodeURIComponent(s.id)}` }, h("b", null, raw(s.name)),
        serverStatus(s)),
      h("button", { class: "btn small" + (on ? "" : " accent"), disabled: s.status === "stopping", onclick: (e) => act(e.currentTarget, "Не получилось", async () => {
        const r = await api("POST", `/api/servers/${s.id}/${action}`);
        if (r && r.taskId) watchTask(r.taskId, { onError: (t) => errorBox("Сервер", t.error) });
        poll();
      }) }, on ? "Стоп" : "Запустить"));
    }));
  };
  onState(draw);
  draw(S.state);
  return el;
}

function popularCard(list, ctx) {
  // The list comes most recently played first.
  const target = list.find(modded);
  const body = h("div", { class: "mini-list" });
  const el = card({ class: "popular-card", hidden: true }, h("div", { class: "card-head" }, h("h3", null, target ? "Популярные моды" : "Популярные сборки"),
    h("a", { href: target ? `#/catalog?type=mod&target=instance:${encodeURIComponent(target.id)}` : "#/catalog?type=modpack" }, "Каталог")), body);
  const q = new URLSearchParams({ source: "modrinth", type: target ? "mod" : "modpack", q: "", sort: "downloads", offset: "0" });
  if (target) { q.set("version", target.mcVersion); q.set("loader", target.loader); }
  api("GET", "/api/content/search?" + q).then((r) => {
    if (stale(ctx)) return;
    const hits = (r.hits || []).slice(0, 5);
    el.hidden = !hits.length;
    clear(body, hits.map((p) => h("div", { class: "mini-row" },
      p.icon ? h("img", { class: "mini-icon", src: p.icon, alt: "", loading: "lazy" }) : h("span", { class: "mini-icon" }),
      h("span", { class: "grow" }, h("b", null, raw(p.title)), h("small", { class: "muted" }, fmtCount(p.downloads), " ", plural(p.downloads, "скачивание", "скачивания", "скачиваний"))),
      h("button", { class: "btn small", onclick: (e) => installFromCatalog(e.currentTarget, p, target ? { kind: "instance", id: target.id } : { kind: "new" }) }, "Поставить"))));
  }).catch(() => { /* the card stays hidden when the catalogue is unreachable */ });
  return el;
}

function musicCard() {
  const el = card({ class: "music-card" });
  const draw = () => {
    const m = S.state.music;
    clear(el, h("div", { class: "card-head" }, h("h3", null, "Музыка"), h("a", { href: "#/settings" }, "Настроить")),
      h("p", { class: "muted" }, music.track ? raw(music.track) : m.source === "files" && m.tracks.length ? "Свои треки" : [MOODS[m.style] || MOODS.calm, " · ", "генерируется на лету"]),
      h("button", { class: "btn" + (music.on ? "" : " accent"), onclick: () => setMusicOn(!music.on) }, icon(music.on ? "mute" : "note"), music.on ? "Выключить" : "Включить"),
      music.track ? h("button", { class: "btn ghost", onclick: () => music.next() }, "Следующий трек") : null);
  };
  let key = null;
  const update = () => {
    const k = JSON.stringify([S.state.music, music.on, music.track]);
    if (k !== key) { key = k; draw(); }
  };
  onState(update);
  document.addEventListener("tavro-music", update);
  onCleanup(() => document.removeEventListener("tavro-music", update));
  update();
  return el;
}

const TIPS = [
  "Сборку можно запустить и с телефона: откройте «С телефона» на компьютере и отсканируйте QR-код.",
  "Если игра вылетает, загляните во вкладку «Журнал» сборки — там видно, что пошло не так.",
  "Моды для Fabric не работают на Forge и наоборот: каталог сам покажет подходящие.",
  "Больше памяти — не всегда лучше: 4–6 ГБ хватает почти любой сборке.",
  "Сервер «Java + Bedrock» пускает друзей и с ПК, и с телефонов.",
  "В «Настройках» можно сменить тему, цвет и даже поставить свою картинку на главную.",
  "Офлайн-профиль подходит для игры по локальной сети без аккаунта Microsoft.",
  "Кнопка «Проверить файлы» в настройках сборки докачает всё, что повредилось.",
  "Музыка в лаунчере сама затихает, когда запускается игра.",
  "Попробуйте ввести секретное слово в настройках внешнего вида.",
];

function tipCard() {
  let i = Math.floor(Math.random() * TIPS.length);
  const text = h("p", null, TIPS[i]);
  every(12000, () => { i = (i + 1) % TIPS.length; clear(text, TIPS[i]); });
  return card({ class: "tip-card" }, h("div", { class: "card-head" }, h("h3", null, "Совет")), text,
    h("button", { class: "btn ghost small", onclick: () => { i = (i + 1) % TIPS.length; clear(text, TIPS[i]); } }, "Ещё совет"));
}

function bedrockSection(info) {
  if (!info || !info.supported) return null;
  const upload = (btn) => pickFiles(".mcaddon,.mcpack,.mcworld,.mctemplate", true, (files) => act(btn, "Импорт не удался", async () => {
    const r = await uploadFiles("/api/bedrock/import", files);
    watchTask(r.taskId, { onDone: () => toast("Готово — откройте Minecraft"), onError: (t) => errorBox("Импорт не удался", t.error) });
  }));
  const start = (btn, preview) => act(btn, "Не удалось запустить Bedrock", async () => { await api("POST", "/api/bedrock/launch", { preview }); toast("Minecraft запускается"); });
  return h("div", { class: "bedrock" }, h("div", { class: "section-head" }, h("h2", null, "Bedrock Edition"), h("div", { class: "head-actions" },
    h("button", { class: "btn", onclick: (e) => upload(e.currentTarget) }, icon("upload"), "Аддон или мир из файла"))),
  card({ class: "bedrock-card" },
    h("span", { class: "grow" }, h("b", null, "Minecraft для Windows"), h("small", { class: "muted" }, info.installed ? raw(info.version) : "не установлен")),
    info.installed ? h("button", { class: "btn accent", onclick: (e) => start(e.currentTarget, false) }, icon("play"), "Играть")
      : h("button", { class: "btn", onclick: () => openLink("ms-windows-store://pdp/?PFN=Microsoft.MinecraftUWP_8wekyb3d8bbwe") }, icon("link"), "Microsoft Store"),
    info.preview ? h("button", { class: "btn", onclick: (e) => start(e.currentTarget, true) }, "Preview ", raw(info.previewVersion)) : null));
}

// Pixel pictures that secret words put on the home screen.
const SECRET_PICTURES = {
  poop: ["...#....", "..##....", ".####...", "..####..", ".######.", "########", "########", ".######."],
  heart: [".##..##.", "########", "########", "########", ".######.", "..####..", "...##...", "........"],
  gem: ["..####..", ".######.", "########", ".######.", "..####..", "...##...", "........", "........"],
  star: ["...##...", "...##...", "########", ".######.", "..####..", ".##..##.", "##....##", "........"],
  pig: ["........", ".######.", "########", "##.##.##", "########", "#.####.#", ".######.", ".#....#."],
  retro: ["########", "#......#", "#.#..#.#", "#......#", "#.####.#", "#......#", "########", "...##..."],
  rainbow: ["..####..", ".#....#.", "#..##..#", "#.#..#.#", "#.#..#.#", "........", "........", "........"],
  cat: ["#......#", "##....##", "########", "#.####.#", "########", "##.##.##", ".######.", "........"],
  ghost: ["..####..", ".######.", "##.##.##", "########", "########", "########", "#.#..#.#", "........"],
  pizza: ["########", ".#.##.#.", ".######.", "..#.##..", "..####..", "...##...", "...##...", "........"],
};
const PICTURE_COLOURS = { poop: "#8d5a3b", heart: "#f05d5a", gem: "#4fd1e0", star: "#ffd34d", pig: "#ff9ec4", retro: "#55ff55", rainbow: "#ff5fa2", cat: "#e0a43a", ghost: "#f4f4ff", pizza: "#ffb347" };

function secretPicture() {
  const kind = secretKind(S.ui && S.ui.secret);
  const rows = SECRET_PICTURES[kind];
  if (!rows) return kind ? h("i", { class: "fx fx-" + kind }) : null;
  const pic = pixelArt(rows, "secret-pic");
  pic.style.color = PICTURE_COLOURS[kind];
  return pic;
}

