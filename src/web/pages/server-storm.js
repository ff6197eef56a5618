// The server page's storm tab: the boss event's datapack installed into the active world or
// removed, the storm summoned at a player or anyone, removed, and its block breaking switched;
// a download of the datapack for single-player worlds.
// Routes: GET /api/servers/{id}/storm, GET /api/servers/{id} (players online),
// POST /api/servers/{id}/storm {action, player}, GET /api/storm-pack?mc=&t=.
import { addTexts } from "../i18n.js";
import { card, clear, field, h, icon, raw } from "../core/dom.js";
import { act, api, toast, withToken } from "../core/shell.js";

addTexts({
  "Шторм": "Storm",
  "Визер Шторм": "Wither Storm",
  "Босс-событие для сервера: визер, который затягивает блоки, растёт в четыре фазы, тянет игроков лучом и зовёт слуг. Появляется на командном блоке, из звезды Незера на плачущем обсидиане или по кнопке ниже.": "A boss event for the server: a wither that pulls in blocks, grows through four phases, drags players with its beam and calls minions. It appears on a command block, from a nether star on crying obsidian, or with the button below.",
  "Датапак установлен": "Datapack installed",
  "Датапак не установлен": "Datapack not installed",
  "Установить датапак": "Install the datapack",
  "Удалить датапак": "Remove the datapack",
  "Ник игрока (пусто — случайный)": "Player name (empty — a random one)",
  "Призвать": "Summon",
  "Убрать шторм": "Remove the storm",
  "Не ломать блоки": "Stop breaking blocks",
  "Снова ломать блоки": "Break blocks again",
  "Призвать шторм можно, когда сервер запущен и на нём есть игроки.": "The storm can be summoned while the server runs and players are online.",
  "Игроки с Bedrock видят шторм как обычного визера: датапак работает на стороне Java-сервера.": "Bedrock players see the storm as an ordinary wither: the datapack runs on the Java server.",
  "Для одиночной игры": "For single-player",
  "Положите архив в папку datapacks своего мира.": "Put the archive into your world's datapacks folder.",
  "Скачать датапак": "Download the datapack",
  "Шторм призван": "The storm is summoned",
  "Шторм убран": "The storm is removed",
  "Шторм снова ломает блоки": "The storm breaks blocks again",
  "Шторм больше не ломает блоки": "The storm no longer breaks blocks",
  "Датапак установлен — заработает при запуске сервера": "Datapack installed — it starts working when the server starts",
  "Датапак установлен и включён": "Datapack installed and enabled",
  "Датапак удалён": "Datapack removed",
});

export function serverStorm(s, base) {
  const wrap = h("div", { class: "stack storm-tab" }, h("p", { class: "muted" }, "Загрузка…"));
  const player = h("input", { type: "text", maxlength: 33, placeholder: "Ник игрока (пусто — случайный)", "aria-label": "Ник игрока (пусто — случайный)" });
  const load = () => Promise.all([api("GET", `${base}/storm`), api("GET", base)])
    .then(([info, view]) => clear(wrap, render(info, view)))
    .catch((e) => clear(wrap, h("p", { class: "note error-text" }, e.message)));
  const run = (btn, action) => act(btn, "Не получилось", async () => {
    const r = await api("POST", `${base}/storm`, { action, player: player.value });
    toast(r.message);
    await load();
  });
  const btn = (label, action, cls = "btn") => h("button", { class: cls, "data-action": action, onclick: (e) => run(e.currentTarget, action) }, label);

  function render(info, view) {
    const mc = s.mcVersion || "1.21.4";
    const download = h("a", { class: "btn", download: "tavro_storm.zip", href: withToken(`/api/storm-pack?mc=${encodeURIComponent(mc)}`) }, icon("upload"), "Скачать датапак");
    if (!info.supported) return card(null, h("h3", null, "Визер Шторм"), h("p", { class: "note" }, raw(info.reason)));
    const online = (view.players || []).length > 0;
    const live = info.running && info.installed;
    return h("div", { class: "stack" },
      card(null,
        h("div", { class: "row" }, h("h3", { class: "grow" }, "Визер Шторм"),
          h("span", { class: "chip" + (info.installed ? " accent" : "") }, info.installed ? "Датапак установлен" : "Датапак не установлен")),
        h("p", { class: "muted" }, "Босс-событие для сервера: визер, который затягивает блоки, растёт в четыре фазы, тянет игроков лучом и зовёт слуг. Появляется на командном блоке, из звезды Незера на плачущем обсидиане или по кнопке ниже."),
        info.bedrock ? h("p", { class: "note" }, "Игроки с Bedrock видят шторм как обычного визера: датапак работает на стороне Java-сервера.") : null,
        h("div", { class: "row" }, info.installed ? btn("Удалить датапак", "uninstall") : btn("Установить датапак", "install", "btn accent"))),
      info.installed ? card(null,
        h("div", { class: "form" }, field("Игрок", player)),
        live && online ? null : h("p", { class: "muted" }, "Призвать шторм можно, когда сервер запущен и на нём есть игроки."),
        h("div", { class: "row wrap" },
          Object.assign(btn("Призвать", "spawn", "btn accent"), { disabled: !(live && online) }),
          Object.assign(btn("Убрать шторм", "remove"), { disabled: !live }),
          Object.assign(btn("Не ломать блоки", "grief_off"), { disabled: !live }),
          Object.assign(btn("Снова ломать блоки", "grief_on"), { disabled: !live }))) : null,
      card(null, h("h3", null, "Для одиночной игры"), h("p", { class: "muted" }, "Положите архив в папку datapacks своего мира."), h("div", { class: "row" }, download)));
  }
  load();
  return wrap;
}
