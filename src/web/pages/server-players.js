// The server page's players tab: who is online, banned, an operator or on the whitelist, and
// the actions on them. While the server runs each action is a console command (the answer
// names it); while it is stopped the launcher edits the server's lists itself.
// Routes: GET /api/servers/{id}/players (every 5 s), POST /api/servers/{id}/players
// {action, name, reason}, POST /api/servers/{id}/whitelist {enabled}.
import { addTexts, tr } from "../i18n.js";
import { card, clear, field, h, raw, toggle } from "../core/dom.js";
import { act, api, every, toast } from "../core/shell.js";

addTexts({
  "Игроки": "Players",
  "Игрок": "Player",
  "Ник игрока": "Player name",
  "Причина (необязательно)": "Reason (optional)",
  "Забанить": "Ban",
  "Кикнуть": "Kick",
  "Разбанить": "Unban",
  "Сделать оператором": "Make operator",
  "Снять права": "Remove rights",
  "В белый список": "Add to whitelist",
  "Убрать": "Remove",
  "Онлайн": "Online",
  "Забанены": "Banned",
  "Операторы": "Operators",
  "Белый список": "Whitelist",
  "Никто не забанен": "Nobody is banned",
  "Операторов нет": "No operators",
  "Список пуст": "The list is empty",
  "Без причины": "No reason",
  "Пока сервер запущен, изменения отправляются командами в его консоль.": "While the server runs, changes are sent as commands to its console.",
  "Сервер выключен: списки меняются в его файлах и вступят в силу при запуске.": "The server is stopped: its list files are changed and take effect when it starts.",
  "Отправлена команда: ": "Command sent: ",
  "Впишите ник игрока": "Enter a player name",
  "Игрок с Bedrock": "Bedrock player",
  "уровень ": "level ",
});

// Reasons the server writes for a ban given without one.
const DEFAULT_REASON = "Banned by an operator.";

export function serverPlayers(s, base) {
  const wrap = h("div", { class: "stack players-tab" }, h("p", { class: "muted" }, "Загрузка…"));
  const name = h("input", { type: "text", maxlength: 33, placeholder: "Ник игрока", "aria-label": "Ник игрока" });
  const reason = h("input", { type: "text", placeholder: "Причина (необязательно)", "aria-label": "Причина (необязательно)" });
  let info = null;

  const show = (next) => { info = next; clear(wrap, view()); };
  const load = () => api("GET", `${base}/players`).then(show).catch((e) => { if (!info) clear(wrap, h("p", { class: "note error-text" }, e.message)); });
  const run = (btn, action, who, why = "") => act(btn, "Не получилось", async () => {
    if (!who) { toast("Впишите ник игрока"); return; }
    const r = await api("POST", `${base}/players`, { action, name: who, reason: why });
    toast(r.command ? tr("Отправлена команда: ") + r.command : "Готово");
    show(r);
  });
  // Names with Floodgate's prefix are Bedrock players on a Java server.
  const who = (n) => h("span", { class: "player" + (/^[.*]/.test(n) ? " bedrock-player" : ""), title: /^[.*]/.test(n) ? "Игрок с Bedrock" : null }, raw(n));
  const btn = (label, action, n, cls = "btn small") => h("button", { class: cls, onclick: (e) => run(e.currentTarget, action, n) }, label);
  const rows = (list, empty, line) => list.length ? h("ul", { class: "player-list" }, list.map((e) => h("li", { class: "row" }, line(e)))) : h("p", { class: "muted" }, empty);

  function view() {
    const i = info;
    const form = h("form", { class: "form player-form", onsubmit: (e) => e.preventDefault() },
      field("Игрок", name), field("Причина (необязательно)", reason),
      h("div", { class: "row" },
        h("button", { class: "btn danger", onclick: (e) => run(e.currentTarget, "ban", name.value.trim(), reason.value) }, "Забанить"),
        i.running ? h("button", { class: "btn", onclick: (e) => run(e.currentTarget, "kick", name.value.trim(), reason.value) }, "Кикнуть") : null,
        h("button", { class: "btn", onclick: (e) => run(e.currentTarget, "op", name.value.trim()) }, "Сделать оператором"),
        h("button", { class: "btn", onclick: (e) => run(e.currentTarget, "whitelist-add", name.value.trim()) }, "В белый список")));
    return [
      h("p", { class: "muted" }, i.running ? "Пока сервер запущен, изменения отправляются командами в его консоль." : "Сервер выключен: списки меняются в его файлах и вступят в силу при запуске."),
      card(null, h("h3", null, "Онлайн"), rows(i.online, "Никого нет", (n) => [
        h("span", { class: "grow" }, who(n)), btn("Кикнуть", "kick", n), btn("Забанить", "ban", n, "btn small danger")])),
      card(null, form),
      card(null, h("h3", null, "Забанены"), rows(i.banned, "Никто не забанен", (b) => [
        h("span", { class: "grow" }, who(b.name), " ", h("small", { class: "muted" }, !b.reason || b.reason === DEFAULT_REASON ? "Без причины" : raw(b.reason))),
        btn("Разбанить", "unban", b.name)])),
      i.bedrock ? null : card(null, h("h3", null, "Операторы"), rows(i.ops, "Операторов нет", (o) => [
        h("span", { class: "grow" }, who(o.name), o.level ? h("small", { class: "muted" }, " ", tr("уровень "), raw(o.level)) : null),
        btn("Снять права", "deop", o.name)])),
      card(null, h("h3", null, "Белый список"),
        toggle("Только по белому списку", i.whitelistOn, (on, input) => act(input, "Не получилось", async () => show(await api("POST", `${base}/whitelist`, { enabled: on })))),
        rows(i.whitelist, "Список пуст", (w) => [h("span", { class: "grow" }, who(w.name)), btn("Убрать", "whitelist-remove", w.name)])),
    ];
  }

  load();
  every(5000, () => { if (!wrap.contains(document.activeElement) || document.activeElement === document.body) load(); }, true);
  return wrap;
}
