// The servers page ("#/servers": every server with its state and the buttons that state calls
// for) and a server's page ("#/server/<id>"): its head with the addresses friends join by and
// the players online, and the tabs console, players (server-players.js), worlds and for
// players (server-worlds.js, with world backups from server-backups.js), storm (server-storm.js),
// the internet panel (server-internet.js), settings (server.properties, memory, ports),
// plugins or mods (the content tab of instance.js on the server's folders) and manage.
// Routes: GET /api/servers, GET|PATCH|DELETE /api/servers/{id}, POST /api/servers/{id}/{action}
// (start, stop, restart, kill, command, properties, open, reinstall, bedrock, files-toggle,
// files-delete, upload), GET /api/servers/{id}/log, GET /api/servers/{id}/properties,
// GET /api/servers/{id}/files; the new-server dialog is dialogs/new-server.js.
import { addTexts, tr } from "../i18n.js";
import { card, clear, field, h, icon, pageHead, raw } from "../core/dom.js";
import { act, api, confirmBox, copyText, errorBox, onState, poll, route, runCleanups, S, toast, watchTask } from "../core/shell.js";
import { contentTab, consoleView } from "./instance.js";
import { internetPanel } from "./server-internet.js";
import { serverPlayers } from "./server-players.js";
import { serverStorm } from "./server-storm.js";
import { serverForPlayers, serverWorlds } from "./server-worlds.js";
import { autoRestartCard, serverBackups } from "./server-backups.js";
import { serverStatus } from "./play.js";

addTexts({
  "Все серверы": "All servers",
  "Новый сервер": "New server",
  "Свой сервер для друзей: на этом компьютере, в один клик.": "Your own server for friends: on this computer, in one click.",
  "Пока ни одного сервера. Создайте первый — друзья смогут зайти по адресу из локальной сети.": "No servers yet. Create the first one — friends on your network join it by its address.",
  "Заходят и с ПК, и с телефона": "Players join from both PCs and phones",
  "Плагины, работает быстро": "Plugins, runs fast",
  "Обычный Minecraft": "Plain Minecraft",
  "Paper с доп. настройками": "Paper with extra settings",
  "Моды Fabric": "Fabric mods",
  "Моды Forge": "Forge mods",
  "Моды NeoForge": "NeoForge mods",
  "Для телефонов, консолей и Windows": "For phones, consoles and Windows",
  "последняя": "latest",
  "Порт": "Port",
  "Порт Bedrock": "Bedrock port",
  "Подождите…": "Please wait…",
  "Перезапуск": "Restart",
  "Стоп…": "Stopping…",
  "Выключить сразу": "Stop right away",
  "Консоль": "Console",
  "Управление": "Manage",
  "Команда сервера, например: say Привет": "A server command, for example: say Hello",
  "Не получилось отправить команду": "Couldn't send the command",
  "Адрес для друзей в той же сети": "Address for friends on the same network",
  "Адрес для Bedrock": "Bedrock address",
  "Нет локальной сети — друзьям не к чему подключиться.": "No local network — there is nothing for friends to connect to.",
  "Подключиться из Bedrock": "Connect from Bedrock",
  "Добавить в Bedrock": "Add to Bedrock",
  "Игроки онлайн": "Players online",
  "Никого нет": "Nobody is on",
  "Основное": "Main",
  "Описание сервера (motd)": "Server description (motd)",
  "Имя сервера": "Server name",
  "Максимум игроков": "Maximum players",
  "Режим игры": "Game mode",
  "Сложность": "Difficulty",
  "Выживание": "Survival",
  "Творческий": "Creative",
  "Приключение": "Adventure",
  "Наблюдатель": "Spectator",
  "Мирная": "Peaceful",
  "Лёгкая": "Easy",
  "Нормальная": "Normal",
  "Сложная": "Hard",
  "Сражения между игроками": "Player versus player",
  "Только по белому списку": "Whitelist only",
  "Только лицензионные аккаунты": "Licensed accounts only",
  "Разрешить полёт": "Allow flight",
  "Дальность прорисовки": "View distance",
  "Защита точки появления": "Spawn protection",
  "Сид мира": "World seed",
  "Командные блоки": "Command blocks",
  "Разрешить читы": "Allow cheats",
  "Права новых игроков": "New players' permissions",
  "Гость": "Visitor",
  "Участник": "Member",
  "Оператор": "Operator",
  "Остальные параметры": "Other settings",
  "Изменения вступят в силу после перезапуска сервера.": "Changes take effect after the server restarts.",
  "Включить вход с Bedrock": "Let Bedrock players in",
  "Обновить сервер": "Update the server",
  "Скачать и поставить программу сервера заново; миры и настройки останутся.": "Download and install the server program again; worlds and settings stay.",
  "Обновление начато": "Update started",
  "Обновление не удалось": "Update failed",
  "Удалить сервер?": "Delete this server?",
  "Сервер «%s», его миры и настройки будут удалены с компьютера.": "Server “%s”, its worlds and settings will be deleted from the computer.",
  "Сервер удалён": "Server deleted",
  "Сервер не найден": "Server not found",
});

// id, title, description, colour; the order of the new-server dialog.
export const SERVER_TYPES = [
  ["crossplay", "Java + Bedrock", "Заходят и с ПК, и с телефона", "#4fd1e0"],
  ["paper", "Paper", "Плагины, работает быстро", "#5b8def"],
  ["vanilla", "Vanilla", "Обычный Minecraft", "#4caf6a"],
  ["purpur", "Purpur", "Paper с доп. настройками", "#c95fd6"],
  ["fabric", "Fabric", "Моды Fabric", "#d9b382"],
  ["forge", "Forge", "Моды Forge", "#e5624f"],
  ["neoforge", "NeoForge", "Моды NeoForge", "#e0a43a"],
  ["bedrock", "Bedrock", "Для телефонов, консолей и Windows", "#3fb6b0"],
];
const typeOf = (s) => SERVER_TYPES.find(([id]) => id === s.type) || [s.type, s.typeTitle || s.type, "", "#8d6e63"];
const MOD_SERVERS = ["fabric", "forge", "neoforge"];
const PLUGIN_SERVERS = ["paper", "purpur", "crossplay"];
// Bedrock players join these: Bedrock servers, crossplay ones and modded ones with Bedrock access.
const hasBedrock = (s) => s.type === "bedrock" || s.type === "crossplay" || s.bedrockPort > 0;

const newServerDialog = () => import("../dialogs/new-server.js").then((m) => m.newServerDialog());

const serverBadge = (s, size) => h("span", { class: "inst-icon" + (size ? " " + size : ""), style: { background: typeOf(s)[3] } }, raw((s.name || "?")[0].toUpperCase()));
const serverSub = (s) => [typeOf(s)[1], " · ", s.mcVersion ? raw(s.mcVersion) : "последняя"];

// A task of this server still runs (its title names the server in «»).
const installing = (s, st) => ((st && st.tasks) || []).some((t) => t.status === "running" && t.title && t.title.includes(`«${s.name}»`));

// The buttons a server's state calls for.
function serverButtons(s, st) {
  const run = (action) => (e) => act(e.currentTarget, "Не получилось", async () => {
    const r = await api("POST", `/api/servers/${encodeURIComponent(s.id)}/${action}`);
    if (r && r.taskId) watchTask(r.taskId, { onError: (t) => errorBox("Сервер", t.error) });
    poll();
  });
  if (installing(s, st)) return [h("button", { class: "btn", disabled: true }, "Подождите…")];
  if (s.status === "running" || s.status === "starting")
    return [h("button", { class: "btn", onclick: run("stop") }, icon("stop"), "Стоп"), h("button", { class: "btn", onclick: run("restart") }, icon("refresh"), "Перезапуск")];
  if (s.status === "stopping")
    return [h("button", { class: "btn", disabled: true }, "Стоп…"), h("button", { class: "btn danger", onclick: run("kill") }, "Выключить сразу")];
  return [h("button", { class: "btn accent", onclick: run("start") }, icon("play"), "Запустить")];
}

// Redraws `el` with draw(server view, state) whenever the state's view of server `id`, its
// tasks or the language change.
function liveServer(id, el, draw) {
  let key = null;
  const update = (st) => {
    const s = ((st && st.servers) || []).find((x) => x.id === id);
    if (!s) return;
    const k = JSON.stringify([document.documentElement.lang, s, installing(s, st)]);
    if (k === key) return;
    key = k;
    clear(el, draw(s, st));
  };
  onState(update);
  update(S.state);
}

export async function servers() {
  const list = await api("GET", "/api/servers");
  const tiles = list.map((s) => {
    const status = h("small");
    const actions = h("div", { class: "tile-actions" });
    liveServer(s.id, status, (v) => [serverStatus(v), raw(` · ${tr("Порт")} ${v.port}${v.type === "crossplay" && v.bedrockPort ? " / " + v.bedrockPort : ""}`)]);
    liveServer(s.id, actions, serverButtons);
    return h("div", { class: "tile", "data-server": s.id },
      h("a", { class: "tile-main", href: `#/server/${encodeURIComponent(s.id)}` }, serverBadge(s),
        h("span", { class: "tile-text" }, h("b", null, raw(s.name)), h("small", null, serverSub(s)), status)),
      actions);
  });
  return h("div", { class: "page servers" },
    pageHead("Серверы", h("button", { class: "btn accent", onclick: newServerDialog }, icon("plus"), "Новый сервер")),
    h("p", { class: "lead muted" }, "Свой сервер для друзей: на этом компьютере, в один клик."),
    tiles.length ? h("div", { class: "tiles" }, tiles) : h("p", { class: "muted" }, "Пока ни одного сервера. Создайте первый — друзья смогут зайти по адресу из локальной сети."));
}

// How friends on the network reach the server: Java addresses (no port when it is the
// default one), Bedrock addresses with links that open them in the Bedrock client.
function addressCard(s) {
  const addrs = (s.addresses || []).slice(0, 3);
  const java = s.type !== "bedrock";
  const bedrockPort = s.type === "bedrock" ? s.port : s.bedrockPort;
  const copyable = (text) => h("button", { class: "chip", title: "Скопировать", onclick: async () => { await copyText(text); toast("Адрес скопирован"); } }, raw(text));
  const rows = [];
  if (!addrs.length) rows.push(h("p", { class: "muted" }, "Нет локальной сети — друзьям не к чему подключиться."));
  if (addrs.length && java)
    rows.push(h("div", { class: "addr-row" }, h("span", { class: "muted" }, "Адрес для друзей в той же сети"), addrs.map((a) => copyable(s.port === 25565 ? a : `${a}:${s.port}`))));
  if (addrs.length && hasBedrock(s) && bedrockPort)
    rows.push(h("div", { class: "addr-row" }, h("span", { class: "muted" }, "Адрес для Bedrock"), addrs.map((a) => copyable(`${a}:${bedrockPort}`)),
      h("a", { class: "btn small", href: `minecraft://connect/?serverUrl=${encodeURIComponent(addrs[0])}&serverPort=${bedrockPort}` }, "Подключиться из Bedrock"),
      h("a", { class: "btn small", href: `minecraft://?addExternalServer=${encodeURIComponent(s.name.replace(/\|/g, " "))}|${addrs[0]}:${bedrockPort}` }, "Добавить в Bedrock")));
  return rows;
}

const SERVER_TABS = (s) => [
  ["console", "Консоль"], ["players", "Игроки"], ["settings", "Настройки"],
  ...(MOD_SERVERS.includes(s.type) ? [["mods", "Моды"]] : PLUGIN_SERVERS.includes(s.type) ? [["plugins", "Плагины"]] : []),
  ["worlds", "Миры"], ...(s.type === "bedrock" ? [] : [["for-players", "Для игроков"], ["storm", "Шторм"]]),
  ["manage", "Управление"],
];

export async function server(ctx) {
  const s = await api("GET", "/api/servers/" + encodeURIComponent(ctx.arg));
  const base = "/api/servers/" + encodeURIComponent(s.id);
  const tabs = SERVER_TABS(s);
  let tab = tabs.some(([id]) => id === ctx.query.get("tab")) ? ctx.query.get("tab") : tabs[0][0];
  const body = h("div", { class: "tab-body" });
  const status = h("p", { class: "muted" });
  const actions = h("div", { class: "head-actions" });
  const players = h("div", { class: "players-online" });
  liveServer(s.id, status, (v) => [serverSub(v), " · ", serverStatus(v)]);
  liveServer(s.id, actions, serverButtons);
  liveServer(s.id, players, (v) => [h("span", { class: "muted" }, "Игроки онлайн"), " ",
    (v.players || []).length ? v.players.map((p) => h("span", { class: "chip" }, raw(p))) : h("span", { class: "muted" }, "Никого нет")]);
  const folders = {
    list: (kind) => `${base}/files?kind=${kind}`,
    change: (action) => `${base}/files-${action}`,
    upload: (kind) => `${base}/upload?kind=${kind}`,
    open: () => `${base}/open`,
    target: "server:" + s.id,
  };
  const show = (id) => {
    tab = id;
    history.replaceState(null, "", `#/server/${encodeURIComponent(s.id)}?tab=${id}`);
    bar.querySelectorAll(".tab").forEach((b) => b.classList.toggle("on", b.dataset.tab === id));
    runTab(id);
  };
  const runTab = (id) => {
    runCleanups(true);
    clear(body, id === "console" ? serverConsole(base) : id === "players" ? serverPlayers(s, base) : id === "settings" ? serverSettings(s, base)
      : id === "worlds" ? [serverWorlds(s, base), serverBackups(s, base)] : id === "for-players" ? serverForPlayers(s, base) : id === "storm" ? serverStorm(s, base)
      : id === "manage" ? serverManage(s, base) : contentTab(folders, id).view);
  };
  const bar = h("div", { class: "tabs", role: "tablist" }, tabs.map(([id, label]) => h("button", { class: "tab", role: "tab", "data-tab": id, onclick: () => show(id) }, label)));
  const page = h("div", { class: "page server" },
    h("a", { class: "back", href: "#/servers" }, icon("back"), "Все серверы"),
    h("div", { class: "page-head" }, serverBadge(s, "big"), h("div", { class: "grow" }, h("h1", null, raw(s.name)), status), actions),
    card({ class: "server-head" }, addressCard(s), players, s.hydraulicNote ? h("p", { class: "note" }, raw(s.hydraulicNote)) : null,
      internetPanel(s, base, (el, draw) => liveServer(s.id, el, draw))),
    bar, body);
  show(tab);
  return page;
}

// The console with a command line; arrow keys walk through the commands sent before.
function serverConsole(base) {
  const history = [];
  let at = 0;
  const input = h("input", { type: "text", class: "grow", placeholder: "Команда сервера, например: say Привет", "aria-label": "Команда сервера, например: say Привет" });
  const send = h("button", { class: "btn accent", type: "submit" }, "Отправить");
  input.addEventListener("keydown", (e) => {
    if (e.key !== "ArrowUp" && e.key !== "ArrowDown") return;
    e.preventDefault();
    at = Math.max(0, Math.min(history.length, at + (e.key === "ArrowUp" ? -1 : 1)));
    input.value = history[at] || "";
  });
  const form = h("form", { class: "row console-input", onsubmit: (e) => {
    e.preventDefault();
    const line = input.value.trim();
    if (!line) return;
    act(send, "Не получилось отправить команду", async () => {
      await api("POST", `${base}/command`, { line });
      if (history[history.length - 1] !== line) history.push(line);
      at = history.length;
      input.value = "";
    }).finally(() => input.focus());
  } }, input, send);
  return h("div", { class: "stack" }, consoleView(`${base}/log`, true), form);
}

// The keys edited with their own controls; every other key but the ports is in a raw list.
const CHOICES = {
  gamemode: [["survival", "Выживание"], ["creative", "Творческий"], ["adventure", "Приключение"], ["spectator", "Наблюдатель"]],
  difficulty: [["peaceful", "Мирная"], ["easy", "Лёгкая"], ["normal", "Нормальная"], ["hard", "Сложная"]],
  "default-player-permission-level": [["visitor", "Гость"], ["member", "Участник"], ["operator", "Оператор"]],
};
const JAVA_KEYS = [["motd", "Описание сервера (motd)"], ["max-players", "Максимум игроков", "number"], ["gamemode", "Режим игры"], ["difficulty", "Сложность"],
  ["pvp", "Сражения между игроками", "bool"], ["white-list", "Только по белому списку", "bool"], ["online-mode", "Только лицензионные аккаунты", "bool"],
  ["allow-flight", "Разрешить полёт", "bool"], ["view-distance", "Дальность прорисовки", "number"], ["spawn-protection", "Защита точки появления", "number"],
  ["level-seed", "Сид мира"], ["enable-command-block", "Командные блоки", "bool"]];
const BEDROCK_KEYS = [["server-name", "Имя сервера"], ["max-players", "Максимум игроков", "number"], ["gamemode", "Режим игры"], ["difficulty", "Сложность"],
  ["allow-cheats", "Разрешить читы", "bool"], ["allow-list", "Только по белому списку", "bool"], ["online-mode", "Только лицензионные аккаунты", "bool"],
  ["default-player-permission-level", "Права новых игроков"], ["view-distance", "Дальность прорисовки", "number"], ["level-seed", "Сид мира"]];
const PORT_KEYS = new Set(["server-port", "server-portv6"]);

function serverSettings(s, base) {
  const wrap = h("div", { class: "stack" }, h("p", { class: "muted" }, "Загрузка…"));
  api("GET", `${base}/properties`).then((props) => clear(wrap, settingsForm(s, base, props))).catch((e) => clear(wrap, h("p", { class: "note error-text" }, e.message)));
  return wrap;
}

function settingsForm(s, base, props) {
  const bedrock = s.type === "bedrock";
  const keys = bedrock ? BEDROCK_KEYS : JAVA_KEYS;
  const listed = new Set(keys.map(([k]) => k));
  // Each control gives back its value as the file writes it.
  const controls = keys.map(([key, label, kind]) => {
    const value = props[key] ?? "";
    let input, read;
    if (kind === "bool") {
      input = h("input", { type: "checkbox", checked: value === "true" });
      read = () => String(input.checked);
      return { key, read, el: h("label", { class: "check" }, input, h("span", null, label)) };
    }
    if (CHOICES[key]) {
      const options = CHOICES[key].some(([v]) => v === value) || !value ? CHOICES[key] : [...CHOICES[key], [value, raw(value)]];
      input = h("select", null, options.map(([v, l]) => h("option", { value: v, selected: v === value }, l)));
    } else input = h("input", { type: kind === "number" ? "number" : "text", value });
    read = () => input.value.trim();
    return { key, read, el: field(label, input) };
  });
  const rawKeys = Object.keys(props).filter((k) => !listed.has(k) && !PORT_KEYS.has(k)).sort();
  const rawInputs = rawKeys.map((k) => [k, h("input", { type: "text", value: props[k], "aria-label": k })]);
  const mem = h("input", { type: "number", min: 512, step: 256, value: s.memoryMB || 2048 });
  const port = h("input", { type: "number", min: 1, max: 65535, value: s.port });
  const bport = h("input", { type: "number", min: 1, max: 65535, value: s.bedrockPort || "" });
  const save = h("button", { class: "btn accent", onclick: () => act(save, "Не получилось сохранить", async () => {
    const values = Object.fromEntries(controls.map((c) => [c.key, c.read()]));
    for (const [k, input] of rawInputs) if (input.value !== props[k]) values[k] = input.value;
    await api("POST", `${base}/properties`, values);
    const patch = { port: Number(port.value) || s.port };
    if (!bedrock) patch.memoryMB = Number(mem.value) || s.memoryMB;
    if (s.type === "crossplay") patch.bedrockPort = Number(bport.value) || s.bedrockPort;
    await api("PATCH", base, patch);
    toast("Сохранено");
    route();
  }) }, "Сохранить");
  return [
    card(null, h("h3", null, "Основное"), h("div", { class: "form" },
      controls.map((c) => c.el),
      bedrock ? null : field("Память сервера, МБ", mem),
      field(bedrock ? "Порт Bedrock" : "Порт", port),
      s.type === "crossplay" ? field("Порт Bedrock", bport) : null),
    h("p", { class: "muted" }, "Изменения вступят в силу после перезапуска сервера."),
    h("div", { class: "row" }, save)),
    rawInputs.length ? card(null, h("h3", null, "Остальные параметры"), h("div", { class: "form raw-props" }, rawInputs.map(([k, input]) => field(raw(k), input)))) : null,
  ];
}

function serverManage(s, base) {
  return h("div", { class: "stack" }, autoRestartCard(s, base),
    card(null, h("h3", null, "Обновить сервер"), h("p", { class: "muted" }, "Скачать и поставить программу сервера заново; миры и настройки останутся."),
      h("div", { class: "row" },
        h("button", { class: "btn", onclick: (e) => act(e.currentTarget, "Не получилось", async () => {
          const r = await api("POST", `${base}/reinstall`);
          toast("Обновление начато");
          watchTask(r.taskId, { onError: (t) => errorBox("Обновление не удалось", t.error) });
        }) }, icon("refresh"), "Обновить"),
        (s.type === "fabric" || s.type === "neoforge") && !s.bedrockPort
          ? h("button", { class: "btn", onclick: (e) => act(e.currentTarget, "Не получилось", async () => {
            const r = await api("POST", `${base}/bedrock`);
            if (r && r.taskId) watchTask(r.taskId, { onDone: route, onError: (t) => errorBox("Сервер", t.error) });
          }) }, "Включить вход с Bedrock") : null,
        h("button", { class: "btn", onclick: (e) => act(e.currentTarget, "Не получилось открыть папку", () => api("POST", `${base}/open`)) }, icon("folder"), "Открыть папку"),
        h("button", { class: "btn danger", onclick: async (e) => {
          const btn = e.currentTarget;
          if (!(await confirmBox("Удалить сервер?", tr("Сервер «%s», его миры и настройки будут удалены с компьютера.").replace("%s", s.name), "Удалить", true))) return;
          act(btn, "Не получилось удалить", async () => { await api("DELETE", base); toast("Сервер удалён"); location.hash = "#/servers"; });
        } }, icon("trash"), "Удалить"))));
}
