// The server page's worlds tab (the worlds with the active one first, making another one
// active, uploading a world archive) and its for-players tab (a game instance on this
// computer for the server, and the .mrpack friends import into their launchers).
// Routes: GET /api/servers/{id}/files?kind=worlds, POST /api/servers/{id}/upload?kind=world,
// POST /api/servers/{id}/properties {"level-name"}, POST /api/servers/{id}/player-instance,
// GET /api/servers/{id}/client-pack?addr=&t=.
import { addTexts, tr } from "../i18n.js";
import { card, clear, field, h, icon, raw } from "../core/dom.js";
import { act, api, errorBox, pickFiles, toast, uploadFiles, watchTask, withToken } from "../core/shell.js";

addTexts({
  "Для игроков": "For players",
  "основной": "active",
  "Сделать основным": "Make active",
  "Загрузить мир": "Upload a world",
  "Миров пока нет — сервер создаст мир при первом запуске.": "No worlds yet — the server creates one on its first start.",
  "Загрузить можно архив .zip с миром (с Bedrock — и .mcworld). Загруженный мир станет основным.": "You can upload a .zip archive of a world (for Bedrock also .mcworld). The uploaded world becomes the active one.",
  "Мир «%s» загружен и стал основным": "World “%s” uploaded and made active",
  "Основной мир сменится после перезапуска сервера.": "The active world changes after the server restarts.",
  "Сборка на этом компьютере": "An instance on this computer",
  "Лаунчер сделает сборку с той же версией игры, загрузчиком и модами, что нужны игрокам, и добавит сервер в список «Сетевая игра».": "The launcher makes an instance with the game version, loader and mods players need, and adds the server to the multiplayer list.",
  "Создать сборку на этом компьютере": "Create an instance on this computer",
  "Сборка для друзей": "A pack for friends",
  "Файл .mrpack открывается в любом лаунчере с импортом сборок Modrinth: в нём версия игры, загрузчик, нужные моды и адрес сервера.": "The .mrpack file opens in any launcher that imports Modrinth packs: it holds the game version, loader, the mods needed and the server address.",
  "Адрес сервера в сборке": "Server address in the pack",
  "Скачать .mrpack": "Download .mrpack",
  "Сборка создаётся": "Creating the instance",
  "Сборка не создана": "The instance was not created",
});

export function serverWorlds(s, base) {
  const bedrock = s.type === "bedrock";
  const wrap = h("div", { class: "stack" }, h("p", { class: "muted" }, "Загрузка…"));
  const load = () => api("GET", `${base}/files?kind=worlds`).then((list) => clear(wrap, view(list))).catch((e) => clear(wrap, h("p", { class: "note error-text" }, e.message)));
  const upload = (btn) => pickFiles(bedrock ? ".zip,.mcworld" : ".zip", false, (files) => act(btn, "Не получилось загрузить", async () => {
    const r = await uploadFiles(`${base}/upload?kind=world`, files);
    toast(tr("Мир «%s» загружен и стал основным").replace("%s", r.world));
    await load();
  }));
  const makeActive = (btn, name) => act(btn, "Не получилось", async () => {
    await api("POST", `${base}/properties`, { "level-name": name });
    toast("Основной мир сменится после перезапуска сервера.");
    await load();
  });
  function view(list) {
    return card(null,
      h("div", { class: "row" }, h("h3", { class: "grow" }, "Миры"),
        h("button", { class: "btn", onclick: (e) => upload(e.currentTarget) }, icon("upload"), "Загрузить мир")),
      h("p", { class: "muted" }, "Загрузить можно архив .zip с миром (с Bedrock — и .mcworld). Загруженный мир станет основным."),
      list.length ? h("ul", { class: "player-list" }, list.map((w) => h("li", { class: "row", "data-world": w.name },
        h("span", { class: "grow player" }, raw(w.name), w.active ? [" ", h("span", { class: "chip accent" }, "основной")] : null),
        w.active ? null : h("button", { class: "btn small", onclick: (e) => makeActive(e.currentTarget, w.name) }, "Сделать основным"))))
        : h("p", { class: "muted" }, "Миров пока нет — сервер создаст мир при первом запуске."));
  }
  load();
  return wrap;
}

// The address friends use: the external one once the internet is open, else the first local
// one; the port is added unless it is the game's default.
function friendAddress(s) {
  const net = s.net || {};
  const host = net.state === "open" && net.externalIp ? net.externalIp : (s.addresses || [])[0] || "";
  return host && s.port !== 25565 ? `${host}:${s.port}` : host;
}

export function serverForPlayers(s, base) {
  const addr = h("input", { type: "text", value: friendAddress(s), "aria-label": "Адрес сервера в сборке" });
  const create = h("button", { class: "btn accent", onclick: () => act(create, "Сборка не создана", async () => {
    const r = await api("POST", `${base}/player-instance`);
    toast("Сборка создаётся");
    watchTask(r.taskId, {
      onDone: (t) => { toast(raw(t.result.note)); if (t.result.instance) location.hash = `#/instance/${encodeURIComponent(t.result.instance)}`; },
      onError: (t) => errorBox("Сборка не создана", t.error),
    });
  }) }, "Создать сборку на этом компьютере");
  const download = h("a", { class: "btn", download: "", href: "#" }, icon("upload"), "Скачать .mrpack");
  const link = () => { download.href = withToken(`${base}/client-pack?addr=${encodeURIComponent(addr.value.trim())}`); };
  addr.addEventListener("input", link);
  link();
  return h("div", { class: "stack" },
    card(null, h("h3", null, "Сборка на этом компьютере"),
      h("p", { class: "muted" }, "Лаунчер сделает сборку с той же версией игры, загрузчиком и модами, что нужны игрокам, и добавит сервер в список «Сетевая игра»."),
      h("div", { class: "row" }, create)),
    card(null, h("h3", null, "Сборка для друзей"),
      h("p", { class: "muted" }, "Файл .mrpack открывается в любом лаунчере с импортом сборок Modrinth: в нём версия игры, загрузчик, нужные моды и адрес сервера."),
      h("div", { class: "form" }, field("Адрес сервера в сборке", addr)),
      h("div", { class: "row" }, download)));
}
