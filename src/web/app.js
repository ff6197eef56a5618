// Tavro web client: one page, no framework. Everything shown comes from the launcher's JSON API;
// every action is an API call. Texts are written in Russian and pass through TavroI18n.tr.
"use strict";

const { tr } = TavroI18n;
const S = { state: null, offline: false, ui: null, uiKey: "" };
const watchers = new Map();   // task id -> {onDone, onError}
const dismissed = new Set();  // task ids closed in the dock
const launching = new Map();  // instance id -> task id
let cleanups = [];            // {fn, tab}
let pageListeners = [];
const globalListeners = [];
let routeSeq = 0;

// ---------- DOM ----------

const PROPS = new Set(["value", "checked", "disabled", "selected", "hidden", "multiple", "accept"]);
const TRANSLATED = new Set(["placeholder", "title", "aria-label"]);

// raw() marks text that must not be translated (names the user typed, file names, versions).
function raw(text) { return document.createTextNode(text == null ? "" : String(text)); }

function add(el, c) {
  if (c == null || c === false || c === true) return;
  if (Array.isArray(c)) { c.forEach((x) => add(el, x)); return; }
  if (c instanceof Node) { el.appendChild(c); return; }
  el.appendChild(document.createTextNode(typeof c === "string" ? tr(c) : String(c)));
}

function h(tag, attrs, ...children) {
  const svg = tag === "svg" || tag === "rect" || tag === "path";
  const el = svg ? document.createElementNS("http://www.w3.org/2000/svg", tag) : document.createElement(tag);
  for (const [k, v] of Object.entries(attrs || {})) {
    if (v == null || v === false && !PROPS.has(k)) continue;
    if (k.startsWith("on") && typeof v === "function") el.addEventListener(k.slice(2), v);
    else if (k === "style" && typeof v === "object") Object.assign(el.style, v);
    else if (PROPS.has(k)) el[k] = v;
    else if (TRANSLATED.has(k)) el.setAttribute(k, tr(String(v)));
    else el.setAttribute(k, v === true ? "" : String(v));
  }
  add(el, children);
  return el;
}

function clear(el, ...children) { el.replaceChildren(); add(el, children); return el; }
const $ = (sel, root = document) => root.querySelector(sel);

// ---------- API ----------

const isIOS = /iPad|iPhone|iPod/.test(navigator.userAgent) || (navigator.platform === "MacIntel" && navigator.maxTouchPoints > 1);
const TOKEN = (() => {
  const q = new URLSearchParams(location.search).get("t");
  if (q) {
    localStorage.setItem("tavro-token", q);
    // iOS keeps the address: a Home-Screen shortcut reuses it.
    if (!isIOS) history.replaceState(null, "", location.pathname + (location.hash || "#/play"));
  }
  return q || localStorage.getItem("tavro-token") || "";
})();
const withToken = (url) => url + (url.includes("?") ? "&" : "?") + "t=" + encodeURIComponent(TOKEN);

async function api(method, path, body) {
  const opts = { method, headers: { "X-Token": TOKEN } };
  if (body instanceof FormData) opts.body = body;
  else if (body !== undefined) {
    opts.body = JSON.stringify(body);
    opts.headers["Content-Type"] = "application/json";
  }
  return answer(fetch(path, opts));
}

// Turns a pending fetch into the answer's data, or an error carrying the answer's message,
// code and status.
async function answer(pending) {
  let res;
  try { res = await pending; } catch {
    throw new Error(tr("Нет связи с лаунчером на компьютере. Он запущен?"));
  }
  const text = await res.text();
  let data = text;
  try { data = text ? JSON.parse(text) : null; } catch { /* a plain-text answer */ }
  if (!res.ok) {
    const err = new Error((data && data.error) || tr("Ошибка ") + res.status);
    err.code = data && data.code;
    err.status = res.status;
    throw err;
  }
  return data;
}

function uploadFiles(url, files) {
  const form = new FormData();
  for (const f of files) form.append("file", f, f.name);
  return api("POST", url, form);
}

function pickFiles(accept, multiple, fn) {
  const input = h("input", { type: "file", accept, multiple, hidden: true });
  input.addEventListener("change", () => { if (input.files.length) fn([...input.files]); input.remove(); });
  document.body.appendChild(input);
  input.click();
}

const isLocal = () => !S.state || S.state.isLocal !== false;

async function openLink(url) {
  if (isLocal()) {
    try { await api("POST", "/api/open-url", { url }); return; } catch { /* fall back to a tab */ }
  }
  window.open(url, "_blank", "noopener");
}

// ---------- formatting ----------

const en = () => TavroI18n.getLang() === "en";
const decimal = (n, digits) => { const s = n.toFixed(digits); return en() ? s : s.replace(".", ","); };

function fmtCount(n) {
  n = Number(n) || 0;
  if (n < 1000) return String(n);
  if (n < 1e6) return Math.round(n / 1000) + (en() ? "K" : " тыс.");
  return decimal(n / 1e6, n < 1e7 ? 1 : 0) + (en() ? "M" : " млн");
}

function fmtSize(b) {
  b = Number(b) || 0;
  const u = en() ? [" B", " KB", " MB", " GB"] : [" Б", " КБ", " МБ", " ГБ"];
  if (b < 1024) return b + u[0];
  if (b < 1024 ** 2) return Math.round(b / 1024) + u[1];
  if (b < 1024 ** 3) return decimal(b / 1024 ** 2, 1) + u[2];
  return decimal(b / 1024 ** 3, 1) + u[3];
}

function fmtDate(v) {
  const d = new Date(v);
  if (!v || isNaN(d)) return "";
  return d.toLocaleDateString(en() ? "en-GB" : "ru-RU", { day: "numeric", month: "short", year: "numeric" });
}

function plural(n, one, few, many) {
  const m10 = n % 10, m100 = n % 100;
  if (m10 === 1 && m100 !== 11) return one;
  if (m10 >= 2 && m10 <= 4 && (m100 < 12 || m100 > 14)) return few;
  return many;
}

// 8×8 glyphs: each row is eight characters, "#" is a set pixel.
const GLYPHS = {
  play: ["..#.....", "..##....", "..###...", "..####..", "..####..", "..###...", "..##....", "..#....."],
  chest: ["........", ".######.", "#......#", "########", "#..##..#", "#......#", "########", "........"],
  server: ["########", "#......#", "#.##...#", "########", "#......#", "#.##...#", "########", "........"],
  user: ["..####..", "..####..", "..####..", "...##...", ".######.", "########", "########", "........"],
  phone: [".######.", ".#....#.", ".#....#.", ".#....#.", ".#....#.", ".#....#.", ".######.", "...##..."],
  gear: ["...##...", ".#.##.#.", "..####..", "###..###", "###..###", "..####..", ".#.##.#.", "...##..."],
  plus: ["...##...", "...##...", "...##...", "########", "########", "...##...", "...##...", "...##..."],
  folder: ["........", "###.....", "#..#####", "#......#", "#......#", "#......#", "########", "........"],
  trash: ["..####..", "########", ".#....#.", ".#.##.#.", ".#.##.#.", ".#.##.#.", ".######.", "........"],
  stop: ["........", ".######.", ".######.", ".######.", ".######.", ".######.", ".######.", "........"],
  upload: ["...##...", "..####..", ".######.", "...##...", "...##...", "...##...", "#......#", "########"],
  close: ["##....##", ".##..##.", "..####..", "...##...", "..####..", ".##..##.", "##....##", "........"],
  copy: ["#####...", "#...#...", "#..#####", "#..#...#", "####...#", "...#...#", "...#####", "........"],
  search: [".####...", "#....#..", "#....#..", "#....#..", ".####...", ".....##.", "......##", "........"],
  refresh: ["..####.#", ".#....##", "#....###", "#.......", "#......#", ".#....#.", "..####..", "........"],
  back: ["...#....", "..##....", ".#######", "########", ".#######", "..##....", "...#....", "........"],
  link: ["....####", ".....###", "....#.##", "#..#...#", "#.#.....", "#.......", "#.......", "#######."],
  note: ["...#####", "...#...#", "...#...#", "...#...#", ".###.###", "####.###", ".##..##.", "........"],
  chat: ["########", "#......#", "#.####.#", "#......#", "#.##...#", "########", ".##.....", "#......."],
  mute: ["...#...#", "..##.#.#", "####..#.", "####.#.#", "####....", "..##....", "...#....", "........"],
};

// Each horizontal run of set pixels becomes one rectangle of the path.
function pixelArt(rows, cls) {
  let d = "";
  rows.forEach((row, y) => {
    for (let x = 0; x < row.length;) {
      if (row[x] !== "#") { x++; continue; }
      const start = x;
      while (row[x] === "#") x++;
      d += `M${start} ${y}h${x - start}v1h${start - x}z`;
    }
  });
  return h("svg", { class: cls, viewBox: `0 0 ${rows[0].length} ${rows.length}`, "aria-hidden": "true", "shape-rendering": "crispEdges" }, h("path", { d, fill: "currentColor" }));
}
const icon = (name) => pixelArt(GLYPHS[name] || GLYPHS.plus, "ico");

// ---------- toasts and dialogs ----------

function toast(text, kind) {
  const el = h("div", { class: "toast" + (kind ? " " + kind : "") }, text);
  $("#toasts").appendChild(el);
  setTimeout(() => el.remove(), kind === "error" ? 7000 : 4200);
}

let openModals = [];
function modal({ title, body, actions = [], wide = false, onClose }) {
  const box = h("div", { class: "modal" + (wide ? " wide" : ""), role: "dialog", "aria-modal": "true" });
  const overlay = h("div", { class: "overlay" }, box);
  let closed = false;
  const close = () => {
    if (closed) return;
    closed = true;
    overlay.remove();
    openModals = openModals.filter((m) => m !== handle);
    if (onClose) onClose();
  };
  const handle = { close, box, get closed() { return closed; } };
  overlay.addEventListener("mousedown", (e) => { if (e.target === overlay) close(); });
  clear(box,
    h("div", { class: "modal-head" }, h("h2", null, title), h("button", { class: "icon-btn", "aria-label": "Закрыть", onclick: close }, icon("close"))),
    h("div", { class: "modal-body" }, body),
    actions.length ? h("div", { class: "modal-actions" }, actions) : null);
  document.body.appendChild(overlay);
  openModals.push(handle);
  setTimeout(() => {
    const f = box.querySelector("input[type=text], input:not([type]), input[type=email], input[type=number], select, textarea, .btn.accent");
    if (f) f.focus();
  }, 40);
  return handle;
}
document.addEventListener("keydown", (e) => { if (e.key === "Escape" && openModals.length) openModals[openModals.length - 1].close(); });

function confirmBox(title, text, label, danger) {
  return new Promise((resolve) => {
    let ok = false;
    const m = modal({
      title, body: h("p", null, text),
      actions: [
        h("button", { class: "btn", onclick: () => m.close() }, "Отмена"),
        h("button", { class: "btn " + (danger ? "danger" : "accent"), onclick: () => { ok = true; m.close(); } }, label),
      ],
      onClose: () => resolve(ok),
    });
  });
}

function errorBox(title, message) {
  const text = message || tr("Неизвестная ошибка");
  const urls = [...new Set(text.match(/https?:\/\/[^\s"'«»<>)]+/g) || [])];
  const m = modal({
    title, body: h("pre", { class: "note error-text" }, raw(tr(text))),
    actions: [
      ...urls.map((u) => h("button", { class: "btn", title: u, onclick: () => openLink(u) }, icon("link"), "Открыть ссылку")),
      h("button", { class: "btn", onclick: () => copyText(text).then(() => toast("Текст ошибки скопирован")) }, icon("copy"), "Скопировать"),
      h("button", { class: "btn accent", onclick: () => m.close() }, "OK"),
    ],
  });
}

async function copyText(text) {
  try { await navigator.clipboard.writeText(text); return; } catch { /* not a secure context */ }
  const ta = h("textarea", { value: text });
  document.body.appendChild(ta);
  ta.select();
  document.execCommand("copy");
  ta.remove();
}

// Runs an action from a button: the button is disabled meanwhile, failures open the error box.
async function act(btn, title, fn) {
  if (btn) btn.disabled = true;
  try { return await fn(); } catch (e) { errorBox(title, e.message); } finally { if (btn) btn.disabled = false; }
}

// ---------- tasks ----------

function watchTask(id, callbacks) {
  if (!id) return;
  watchers.set(id, callbacks || {});
  poll();
}

async function checkWatchers() {
  for (const [id, cb] of [...watchers]) {
    let task = (S.state.tasks || []).find((t) => t.id === id);
    if (!task) {
      try { task = await api("GET", "/api/tasks/" + encodeURIComponent(id)); } catch { watchers.delete(id); continue; }
    }
    if (task.status === "running") continue;
    watchers.delete(id);
    if (task.status === "done") { if (cb.onDone) cb.onDone(task); }
    else if (cb.onError) { dismissed.add(id); cb.onError(task); }
  }
}

function dockTasks() {
  const now = Date.now();
  return (S.state.tasks || []).filter((t) => !dismissed.has(t.id) && (t.status === "running" || t.status === "error" ||
    (t.status === "done" && t.result && t.result.note) || (t.ended && now - new Date(t.ended).getTime() < 5000))).slice(-4);
}

function taskView(t) {
  const running = t.status === "running";
  const bar = running ? h("div", { class: "bar" + (t.percent < 0 ? " indeterminate" : "") },
    h("i", { style: t.percent < 0 ? null : { width: Math.max(2, t.percent) + "%" } })) : null;
  const blocked = (t.result && t.result.blocked) || [];
  return h("div", { class: "task " + t.status, "data-task": t.id },
    h("div", { class: "task-head" },
      h("b", null, t.title),
      running
        ? h("button", { class: "icon-btn", "aria-label": "Отменить", title: "Отменить", onclick: (e) => act(e.currentTarget, "Не получилось отменить", () => api("POST", `/api/tasks/${t.id}/cancel`).then(poll)) }, icon("stop"))
        : h("button", { class: "icon-btn", "aria-label": "Скрыть", title: "Скрыть", onclick: () => { dismissed.add(t.id); renderDock(true); } }, icon("close"))),
    h("div", { class: "task-msg" }, t.status === "error" ? t.error || t.message : t.message),
    bar,
    t.status === "done" && t.result && t.result.note ? h("div", { class: "task-note" }, t.result.note) : null,
    blocked.map((b) => h("a", { class: "task-link", href: b.url, onclick: (e) => { e.preventDefault(); openLink(b.url); } }, raw(`${b.name} → ${b.folder}`))));
}

let dockKey = null;
function renderDock(force) {
  const tasks = dockTasks();
  const key = JSON.stringify([TavroI18n.getLang(), tasks]);
  if (key === dockKey && !force) return;
  dockKey = key;
  for (const id of ["taskdock", "taskdock-m"]) clear(document.getElementById(id), tasks.map(taskView));
}

// ---------- account chips ----------

let chipKey = null;
function renderChips() {
  const a = S.state && S.state.account;
  const key = JSON.stringify([TavroI18n.getLang(), a]);
  if (key === chipKey) return;
  chipKey = key;
  for (const id of ["account-chip", "account-chip-m"]) {
    const el = document.getElementById(id);
    if (!a) { clear(el, h("span", { class: "letter", style: { background: "#4a4d72" } }, raw("?")), h("span", { class: "chip-text" }, h("b", null, "Войти"), h("small", null, "Аккаунт Minecraft"))); continue; }
    const sub = a.verified === "official" ? "Профиль Minecraft" : a.type === "offline" ? "Офлайн-профиль" : "Аккаунт Microsoft";
    clear(el, h("span", { class: "letter", style: { background: a.type === "offline" ? "#8d6e63" : "#3fb6b0" } }, raw((a.name || "?")[0].toUpperCase())),
      h("span", { class: "chip-text" }, h("b", null, raw(a.name)), h("small", null, sub)));
  }
}

// ---------- poll ----------

let polling = false;
async function poll() {
  if (polling) return;
  polling = true;
  try {
    // index.html asks for the first state while the scripts still load.
    const early = window.tavroFirstState;
    window.tavroFirstState = null;
    S.state = await (early ? answer(early) : api("GET", "/api/state"));
    S.offline = false;
  } catch (e) {
    S.offline = true;
    if (e.status === 401) { polling = false; showWall(); return; }
  }
  polling = false;
  document.body.classList.toggle("offline", S.offline);
  if (!S.state) return;
  renderDock();
  renderChips();
  await checkWatchers();
  for (const fn of [...pageListeners, ...globalListeners]) {
    try { fn(S.state); } catch (e) { console.warn("state listener", e); }
  }
}

// ---------- router ----------

const NAV = [
  ["play", "Играть", "play"], ["catalog", "Каталог", "chest"], ["servers", "Серверы", "server"],
  ["account", "Аккаунт", "user"], ["phone", "С телефона", "phone"], ["settings", "Настройки", "gear"],
];
const PARENT = { instance: "play", server: "servers" };
const PAGES = {};

function parseHash() {
  const m = /^#\/([^/?]*)(?:\/([^?]*))?(?:\?(.*))?$/.exec(location.hash) || [];
  const name = m[1] || "play";
  return { name: PAGES[name] ? name : "play", arg: m[2] ? decodeURIComponent(m[2]) : "", query: new URLSearchParams(m[3] || "") };
}

function renderNav() {
  const active = PARENT[parseHash().name] || parseHash().name;
  const entry = ([id, label, ic]) => h("li", null, h("a", { href: "#/" + id, class: id === active ? "active" : null, "data-nav": id }, icon(ic), h("span", null, label)));
  clear($("#nav"), NAV.filter(([id]) => id !== "phone" || isLocal()).map(entry));
  clear($("#bottomnav"), NAV.filter(([id]) => id !== "phone").map(entry));
}

function runCleanups(tabOnly) {
  const keep = [];
  for (const c of cleanups) {
    if (tabOnly && !c.tab) { keep.push(c); continue; }
    try { c.fn(); } catch (e) { console.warn("cleanup", e); }
  }
  cleanups = keep;
}
const onCleanup = (fn, tab = false) => cleanups.push({ fn, tab });
function every(ms, fn, tab = false) { const id = setInterval(fn, ms); onCleanup(() => clearInterval(id), tab); return id; }
const onState = (fn) => pageListeners.push(fn);

async function route() {
  const seq = ++routeSeq;
  runCleanups(false);
  pageListeners = [];
  renderNav();
  const { name, arg, query } = parseHash();
  const main = $("#main");
  clear(main, h("div", { class: "loading" }, h("span", { class: "spinner" }), "Загрузка…"));
  try {
    const page = await PAGES[name]({ arg, query, seq });
    if (seq !== routeSeq) return;
    page.dataset.page = name;
    clear(main, page);
    main.scrollTop = 0;
  } catch (e) {
    if (seq !== routeSeq) return;
    clear(main, h("div", { class: "page", "data-page": name },
      h("div", { class: "empty" }, h("h2", null, "Не получилось открыть раздел"), h("p", { class: "muted" }, e.message),
        h("button", { class: "btn accent", onclick: route }, icon("refresh"), "Попробовать ещё раз"))));
  }
}
const stale = (ctx) => ctx.seq !== routeSeq;

function showWall() {
  if (document.body.classList.contains("walled")) return;
  clear($("#main"), h("div", { class: "page wall", "data-page": "wall" }, h("div", { class: "empty" },
    h("h1", null, "Нет доступа"),
    h("p", null, "Эта ссылка устарела или открыта без ключа. На компьютере откройте Tavro → «С телефона» и отсканируйте QR-код ещё раз."))));
  document.body.classList.add("walled");
}

// Small page building blocks.
const pageHead = (title, ...extra) => h("div", { class: "page-head" }, h("h1", null, title), h("div", { class: "head-actions" }, extra));
const card = (attrs, ...children) => h("section", Object.assign({}, attrs, { class: "card " + ((attrs && attrs.class) || "") }), children);
const field = (label, input, hint) => h("label", { class: "field" }, h("span", null, label), input, hint ? h("small", { class: "muted" }, hint) : null);
function toggle(label, checked, onchange) {
  const input = h("input", { type: "checkbox", checked, onchange: () => onchange(input.checked, input) });
  return h("label", { class: "switch" }, input, h("i"), h("span", null, label));
}
function segmented(options, value, onpick) {
  const wrap = h("div", { class: "segmented", role: "group" });
  for (const [v, label] of options) {
    wrap.appendChild(h("button", { type: "button", class: "seg" + (v === value ? " on" : ""), "data-value": v, onclick: (e) => {
      wrap.querySelectorAll(".seg").forEach((b) => b.classList.toggle("on", b === e.currentTarget));
      onpick(v);
    } }, label));
  }
  return wrap;
}
function debounce(ms, fn) { let t; return (...a) => { clearTimeout(t); t = setTimeout(() => fn(...a), ms); }; }

// ---------- appearance ----------

const THEME_KEYS = ["night", "night-deep", "slate", "slate-2", "slate-3", "line", "sky", "land-back", "land-front", "moon"];
const THEMES = {
  night: ["Ночь", "#17182b", "#111222", "#202238", "#292c48", "#33375a", "#373a5c", "#23214a 0%, #3b2c5e 52%, #6a3f62 100%", "#2b2453", "#141130", "#f6efd6"],
  forest: ["Лес", "#131c17", "#0e1511", "#1a2620", "#223128", "#2b3d32", "#34493c", "#1b3a4a 0%, #3f6f6a 50%, #b7a86a 100%", "#2c4a34", "#13241a", "#fff1b8"],
  nether: ["Незер", "#1d1012", "#150a0c", "#28171a", "#331e22", "#40262b", "#4c2d33", "#2a0b0e 0%, #6b1d18 55%, #c8501e 100%", "#4a1916", "#1f0a0a", "#ffb066"],
  end: ["Энд", "#130f1b", "#0d0a13", "#1c1727", "#252035", "#2f2943", "#3b3452", "#07060d 0%, #1d1530 55%, #4a3570 100%", "#cfc995", "#2a2440", "#e9d7ff"],
  ocean: ["Океан", "#0f1a22", "#0a131a", "#152430", "#1c2f3d", "#243a4b", "#2d4659", "#0b2742 0%, #1d5d7d 55%, #4fb3b0 100%", "#1b4a5c", "#0b1f2b", "#e6fbff"],
};
const ACCENTS = [["#ffb347", "Факел"], ["#4fd98c", "Изумруд"], ["#4fd1e0", "Алмаз"], ["#f05d5a", "Редстоун"], ["#b98cff", "Аметист"], ["#ffd34d", "Золото"], ["#ff8ac9", "Вишня"]];

// Secret words: the kind, then its colour overrides (theme values in THEME_KEYS order, and an accent).
const SECRET_WORDS = {
  poop: ["какашка", "какаха", "какашки", "кака", "poop"], heart: ["сердце", "любовь", "love"], gem: ["алмаз", "алмазы", "diamond"],
  star: ["звезда", "star"], snow: ["снег", "зима", "snow"], boom: ["крипер", "криппер", "creeper", "бум", "взрыв", "тнт"],
  pig: ["свинка", "свин", "свинья", "хрю", "pig"], retro: ["ретро", "2009", "олд"], spooky: ["херобрин", "хиробрин", "herobrine", "страшно", "хоррор", "ужас"],
  sale: ["скидки", "распродажа"], rain: ["дождь", "rain"], rainbow: ["радуга", "rainbow"], lava: ["лава", "огонь", "ад"],
  cat: ["кот", "котик", "кошка", "cat"], ghost: ["призрак", "привидение", "бу"], pizza: ["пицца", "pizza"],
};
const SECRET_LOOKS = {
  boom: { accent: "#5fd35b", theme: ["#121a12", "#0c120c", "#1a261a", "#213221", "#2a3f2a", "#33503a", "#1d3b1d 0%, #2f6b2f 55%, #8fcf6a 100%", "#2f5a2a", "#132413", "#eaffd6"] },
  pig: { accent: "#ff9ec4", theme: ["#2a1822", "#1f111a", "#35202c", "#412836", "#503244", "#5c3a4e", "#5b2c48 0%, #b0607f 55%, #ffc2d6 100%", "#7a3d5a", "#3a1b2c", "#fff0f5"] },
  retro: { accent: "#55ff55", theme: ["#000000", "#000000", "#0a0a0a", "#141414", "#1e1e1e", "#2a2a2a", "#000044 0%, #0000aa 55%, #5555ff 100%", "#00aa00", "#005500", "#ffff55"], body: "secret-retro" },
  spooky: { accent: "#9b1c1c", theme: ["#0b0b0d", "#060607", "#131316", "#1a1a1e", "#222227", "#2b2b31", "#000000 0%, #141418 55%, #2a1416 100%", "#17171b", "#070709", "#d9d9d9"], body: "secret-spooky" },
  sale: { accent: "#ffdd00", theme: ["#1a1710", "#12100a", "#242016", "#2e291c", "#3a3324", "#463e2b", "#3b1010 0%, #a01818 55%, #ffcc00 100%", "#6b1111", "#2b0707", "#fff6c2"] },
  rain: { accent: "#7fb2ff", theme: ["#12161d", "#0c1015", "#1a2029", "#212834", "#2a3241", "#333d4e", "#1a2230 0%, #2e3a4c 55%, #56657a 100%", "#263140", "#121820", "#cfd8e6"] },
  lava: { accent: "#ff6a00", theme: ["#1e0f08", "#160a05", "#2a160c", "#361c10", "#442416", "#522c1b", "#3a0a00 0%, #a02800 55%, #ff8c1a 100%", "#5a1a05", "#240800", "#ffd080"] },
  rainbow: { accent: "#ff5fa2", theme: ["#17182b", "#111222", "#202238", "#292c48", "#33375a", "#373a5c", "#ff6b6b 0%, #ffd93d 25%, #6bcb77 50%, #4d96ff 75%, #b36bff 100%", "#3a7d44", "#1f4d27", "#ffffff"] },
};

function secretKind(word) {
  const w = String(word || "").toLowerCase().replace(/ё/g, "е").trim();
  if (!w) return "";
  for (const [kind, words] of Object.entries(SECRET_WORDS)) if (words.includes(w)) return kind;
  return "";
}

function shade(c, a) {
  const t = a >= 0 ? 255 : 0, k = Math.abs(a);
  return "#" + [1, 3, 5].map((i) => {
    const v = parseInt(c.slice(i, i + 2), 16);
    return Math.round((t - v) * k + v).toString(16).padStart(2, "0");
  }).join("");
}

function applyUI(ui) {
  const key = JSON.stringify(ui || {});
  if (key === S.uiKey) return;
  S.uiKey = key;
  S.ui = ui = ui || {};
  if (ui.lang && TavroI18n.setLang(ui.lang)) relabel();
  const root = document.documentElement.style;
  const theme = THEMES[ui.theme] || THEMES.night;
  const secret = SECRET_LOOKS[secretKind(ui.secret)];
  const values = secret ? secret.theme : theme.slice(1);
  THEME_KEYS.forEach((k, i) => root.setProperty("--" + k, k === "sky" ? `linear-gradient(180deg, ${values[i]})` : values[i]));
  let accent = /^#[0-9a-fA-F]{6}$/.test(ui.accent || "") ? ui.accent.toLowerCase() : "#ffb347";
  if (secret) accent = secret.accent;
  root.setProperty("--accent", accent);
  root.setProperty("--accent-hi", shade(accent, 0.45));
  root.setProperty("--accent-lo", shade(accent, -0.3));
  root.setProperty("--accent-ink", shade(accent, -0.85));
  root.setProperty("--hero-image", ui.hero ? `url("${withToken(ui.hero)}")` : "none");
  const body = document.body.classList;
  body.toggle("has-hero", !!ui.hero);
  body.toggle("pixel-headings", !!ui.pixel);
  body.toggle("no-anim", !!ui.noAnim);
  body.toggle("no-art", !!ui.noArt);
  body.toggle("secret-retro", secret && secret.body === "secret-retro" || false);
  body.toggle("secret-spooky", secret && secret.body === "secret-spooky" || false);
  document.body.dataset.secret = secretKind(ui.secret);
  document.body.style.zoom = (ui.scale || 100) / 100;
  $("meta[name=theme-color]").setAttribute("content", values[1]);
}

// After a language switch everything already drawn is drawn again.
function relabel() {
  dockKey = chipKey = null;
  renderNav();
  renderDock();
  renderChips();
  renderMusicButtons();
  if (S.state) route();
}

async function saveUI(patch) {
  const ui = Object.assign({}, S.ui, patch);
  if ("lang" in patch) ui.langPicked = true;
  applyUI(ui);
  const body = {};
  for (const [k, v] of Object.entries(patch)) body["ui" + k[0].toUpperCase() + k.slice(1)] = v;
  try { await api("POST", "/api/settings", body); } catch (e) { toast(e.message, "error"); }
  poll();
}

function languageDialog() {
  const pick = (lang) => { m.close(); saveUI({ lang }); };
  const m = modal({
    title: raw("Choose Language / Выберите язык"),
    body: h("div", { class: "lang-pick" },
      h("button", { class: "btn big", onclick: () => pick("en") }, raw("English")),
      h("button", { class: "btn big accent", onclick: () => pick("ru") }, raw("Русский"))),
  });
}

function installHint() {
  const standalone = matchMedia("(display-mode: standalone)").matches || navigator.standalone;
  if (isLocal() || standalone || !("ontouchstart" in window) || localStorage.getItem("tavro-install-hint") === "1") return;
  const text = isIOS ? "Нажмите «Поделиться» внизу Safari и выберите «На экран „Домой“» — Tavro откроется как приложение."
    : "Откройте меню браузера (⋮) и выберите «Установить приложение» или «Добавить на главный экран».";
  const el = h("div", { class: "install-hint" }, h("div", null, h("b", null, "Tavro как приложение"), h("p", null, text)),
    h("button", { class: "icon-btn", "aria-label": "Закрыть", onclick: () => { localStorage.setItem("tavro-install-hint", "1"); el.remove(); } }, icon("close")));
  document.body.appendChild(el);
}

// ---------- music ----------

// token(): the current access token; onChange(): called whenever on/audible/track change so the UI can re-render its music buttons.
function createMusic({ token, onChange }) {
  const MOODS = {
    calm: {
      chords: [[48, 55, 64, 71], [45, 52, 60, 67], [41, 48, 57, 64], [43, 50, 59, 62], [48, 55, 62, 67], [45, 52, 59, 64], [41, 48, 55, 64], [43, 50, 57, 62]],
      melody: [72, 74, 76, 79, 81, 84, 86, 88],
      bar: 8, notes: [2, 5], pad: 0.022, cutoff: 2600, reverb: 0.6, skip: 0.22, types: ["triangle", "sine"], detune: 4,
    },
    night: {
      chords: [[45, 52, 60, 64], [41, 48, 57, 60], [38, 45, 53, 60], [40, 47, 55, 59]],
      melody: [69, 72, 74, 76, 79, 81, 84],
      bar: 10, notes: [1, 3], pad: 0.02, cutoff: 1700, reverb: 0.72, skip: 0.35, types: ["sine", "triangle"], detune: 5,
    },
    piano: {
      chords: [[48, 55, 64], [45, 52, 60], [41, 48, 57], [43, 50, 59]],
      melody: [72, 74, 76, 79, 81, 84, 86, 88, 91],
      bar: 6, notes: [4, 7], pad: 0.007, cutoff: 3400, reverb: 0.45, skip: 0.05, types: ["sine", "sine"], detune: 2,
    },
    space: {
      chords: [[48, 55, 62, 67], [46, 53, 62, 65], [44, 51, 60, 67], [43, 50, 58, 65]],
      melody: [79, 81, 84, 86, 88, 91],
      bar: 14, notes: [0, 2], pad: 0.03, cutoff: 1400, reverb: 0.85, skip: 0.5, types: ["sine", "sine"], detune: 9,
    },
  };
  const STEPS = [0.5, 0.75, 1, 1.5, 2];

  let wanted = false, playing = false, ducked = false, inGame = false;
  let volume = 0.35, style = "calm", source = "gen", tracks = [], configured = false;
  let track = "", order = [], pos = 0, bar = 0, nextBar = 0;
  // mode is the output being played or being started: "", "gen" or "files".
  let mode = "", trackSeq = 0, blocked = false, lastKey = "";
  let ctx = null, master = null, filter = null, wet = null, audio = null;
  let tickTimer = 0, suspendTimer = 0, restartTimer = 0, fadeTimer = 0;

  const safe = (fn) => (...args) => {
    try {
      return fn(...args);
    } catch (e) {
      console.warn("music:", e);
    }
  };
  const rand = (n) => Math.floor(Math.random() * n);
  const freq = (n) => 440 * 2 ** ((n - 69) / 12);
  const mood = () => MOODS[style];
  const ownTracks = () => source === "files" && tracks.length > 0;

  function emit() {
    const key = `${wanted}|${playing}|${track}`;
    if (key === lastKey) return;
    lastKey = key;
    try {
      if (typeof onChange === "function") onChange();
    } catch (e) {
      console.warn("music: onChange failed", e);
    }
  }

  // ---- generated music ----

  function buildChain() {
    if (ctx) return true;
    const AC = window.AudioContext || window.webkitAudioContext;
    if (!AC) return false;
    ctx = new AC();
    master = ctx.createGain();
    master.gain.value = 0;
    master.connect(ctx.destination);
    filter = ctx.createBiquadFilter();
    filter.type = "lowpass";
    const dry = ctx.createGain();
    dry.gain.value = 0.55;
    const reverb = ctx.createConvolver();
    reverb.buffer = impulse();
    wet = ctx.createGain();
    filter.connect(dry).connect(master);
    filter.connect(reverb).connect(wet).connect(master);
    setMood();
    // A resume() refused by the autoplay policy may settle late or never, so watch the state as well.
    ctx.onstatechange = safe(genRunning);
    return true;
  }

  function impulse() {
    const len = Math.round(ctx.sampleRate * 5), buf = ctx.createBuffer(2, len, ctx.sampleRate);
    for (let c = 0; c < 2; c++) {
      const d = buf.getChannelData(c);
      for (let i = 0; i < len; i++) d[i] = (Math.random() * 2 - 1) * (1 - i / len) ** 3.2;
    }
    return buf;
  }

  function setMood() {
    filter.frequency.value = mood().cutoff;
    wet.gain.value = mood().reverb;
  }

  function rampMaster(to, secs) {
    const g = master.gain, now = ctx.currentTime;
    g.cancelScheduledValues(now);
    g.setValueAtTime(g.value, now);
    g.linearRampToValueAtTime(to, now + secs);
  }

  function voice(type, note, t, attack, hold, release, level, detune) {
    const o = ctx.createOscillator(), g = ctx.createGain(), end = t + attack + hold + release;
    o.type = type;
    o.frequency.value = freq(note);
    o.detune.value = detune;
    g.gain.setValueAtTime(0, t);
    g.gain.linearRampToValueAtTime(level, t + attack);
    g.gain.setValueAtTime(level, t + attack + hold);
    g.gain.exponentialRampToValueAtTime(0.0001, end);
    o.connect(g).connect(filter);
    o.start(t);
    o.stop(end + 0.1);
  }

  function pluck(note, t, level) {
    const env = ctx.createGain(), octave = ctx.createGain();
    env.gain.setValueAtTime(0, t);
    env.gain.linearRampToValueAtTime(level, t + 0.012);
    env.gain.exponentialRampToValueAtTime(0.0001, t + 3.2);
    env.connect(filter);
    octave.gain.value = 0.18;
    octave.connect(env);
    const oscs = [["sine", freq(note), env], ["triangle", freq(note + 12), octave]];
    for (const [type, f, out] of oscs) {
      const o = ctx.createOscillator();
      o.type = type;
      o.frequency.value = f;
      o.connect(out);
      o.start(t);
      o.stop(t + 3.4);
    }
  }

  function playBar(t) {
    const m = mood(), chord = m.chords[bar % m.chords.length];
    chord.forEach((n, i) => voice(m.types[i % 2], n, t, Math.min(2.6, m.bar / 3), m.bar - 3, 4, m.pad, (i - 1.5) * m.detune));
    voice("sine", chord[0] - 12, t, 1.5, m.bar - 2.5, 3, 0.05, 0);
    if (Math.random() >= m.skip) {
      const classes = chord.map((n) => n % 12);
      const tones = m.melody.filter((n) => classes.includes(n % 12) || Math.random() < 0.45);
      let count = m.notes[0] + rand(m.notes[1] - m.notes[0] + 1);
      let offset = Math.random() * 1.5;
      while (count > 0 && offset < m.bar - 1) {
        pluck(tones[rand(tones.length)], t + offset, 0.07 + Math.random() * 0.05);
        offset += STEPS[rand(STEPS.length)];
        count--;
      }
    }
    bar++;
  }

  const tick = safe(() => {
    while (nextBar < ctx.currentTime + 1.5) {
      const len = mood().bar;
      playBar(nextBar);
      nextBar += len;
    }
  });

  function startGen() {
    if (!buildChain()) return;
    clearTimeout(suspendTimer);
    ctx.resume().catch(() => {}).then(safe(genRunning));
    genRunning();
  }

  function genRunning() {
    if (mode !== "gen" || playing || ctx.state !== "running") return;
    if (!tickTimer) {
      nextBar = ctx.currentTime + 0.15;
      tick();
      tickTimer = setInterval(tick, 400);
    }
    rampMaster(volume, 4);
    playing = true;
    emit();
  }

  function stopGen(secs) {
    if (!ctx) return;
    rampMaster(0, secs);
    clearTimeout(suspendTimer);
    suspendTimer = setTimeout(safe(() => {
      if (mode === "gen") return;
      clearInterval(tickTimer);
      tickTimer = 0;
      ctx.suspend().catch(() => {});
    }), secs * 1000 + 200);
  }

  // ---- own tracks ----

  function shuffle(list) {
    const a = list.slice();
    for (let i = a.length - 1; i > 0; i--) {
      const j = rand(i + 1);
      [a[i], a[j]] = [a[j], a[i]];
    }
    return a;
  }

  function fade(to, secs, done) {
    clearInterval(fadeTimer);
    const from = audio.volume, steps = Math.max(1, Math.round(secs * 20));
    let k = 0;
    fadeTimer = setInterval(safe(() => {
      k++;
      audio.volume = Math.min(1, Math.max(0, from + ((to - from) * k) / steps));
      if (k < steps) return;
      clearInterval(fadeTimer);
      fadeTimer = 0;
      if (done) done();
    }), 50);
  }

  function player() {
    if (audio) return audio;
    audio = new Audio();
    audio.preload = "auto";
    audio.addEventListener("ended", safe(() => {
      if (mode === "files") playTrack();
    }));
    audio.addEventListener("error", safe(() => {
      if (mode !== "files") return;
      const seq = trackSeq;
      playing = false;
      emit();
      setTimeout(safe(() => {
        if (seq === trackSeq && mode === "files") playTrack();
      }), 500);
    }));
    return audio;
  }

  function playTrack() {
    const seq = ++trackSeq;
    blocked = false;
    if (pos >= order.length) {
      order = shuffle(tracks);
      pos = 0;
    }
    track = order[pos++];
    const a = player();
    clearInterval(fadeTimer);
    a.volume = 0;
    a.src = "/api/music/file/" + encodeURIComponent(track) + "?t=" + encodeURIComponent(token());
    emit();
    a.play().then(safe(() => {
      if (seq !== trackSeq || mode !== "files") return;
      playing = true;
      emit();
      fade(volume, 2.5);
    }), safe((e) => {
      // Load failures arrive as "error" events; only the autoplay refusal needs handling here.
      if (seq !== trackSeq || !e || e.name !== "NotAllowedError") return;
      blocked = true;
      playing = false;
      emit();
    }));
  }

  function stopFiles(secs) {
    track = "";
    if (!audio) return;
    fade(0, secs, () => {
      if (mode !== "files") audio.pause();
    });
  }

  // ---- start and stop ----

  function apply() {
    if (restartTimer) return;
    const should = wanted && (!ducked || inGame);
    const want = should ? (ownTracks() ? "files" : "gen") : "";
    if (want === mode) return;
    const prev = mode;
    mode = want;
    playing = false;
    if (prev === "files") stopFiles(1.5);
    if (want === "files") {
      stopGen(0.5);
      playTrack();
    } else if (want === "gen") {
      startGen();
    } else if (prev === "gen") {
      stopGen(1.8);
    }
    emit();
  }

  function restart() {
    if (mode === "files") stopFiles(0.6);
    else stopGen(0.6);
    mode = "";
    playing = false;
    emit();
    clearTimeout(restartTimer);
    restartTimer = setTimeout(safe(() => {
      restartTimer = 0;
      apply();
    }), 700);
  }

  return {
    setWant: safe((on) => {
      wanted = !!on;
      apply();
      emit();
    }),
    setVolume: safe((v) => {
      v = Number(v);
      if (!Number.isFinite(v)) return;
      volume = Math.min(1, Math.max(0, v));
      if (!playing) return;
      if (mode === "gen") {
        rampMaster(volume, 0.4);
      } else if (mode === "files") {
        clearInterval(fadeTimer);
        audio.volume = volume;
      }
    }),
    duck: safe((on) => {
      ducked = !!on;
      apply();
    }),
    kick: safe(() => {
      if (playing) return;
      if (mode === "gen") startGen();
      else if (mode === "files" && blocked) playTrack();
    }),
    configure: safe((m) => {
      m = m || {};
      const wasOwn = ownTracks();
      inGame = !!m.inGame;
      source = m.source === "files" ? "files" : "gen";
      tracks = Array.isArray(m.tracks) ? m.tracks.filter((t) => typeof t === "string" && t) : [];
      if (order.some((t) => !tracks.includes(t))) {
        order = shuffle(tracks);
        pos = 0;
      }
      const newStyle = MOODS[m.style] ? m.style : "calm";
      if (newStyle !== style) {
        style = newStyle;
        bar = 0;
        if (ctx) setMood();
      }
      if (configured && mode && ownTracks() !== wasOwn) restart();
      else apply();
      configured = true;
    }),
    next: safe(() => {
      if (mode !== "files") return;
      const seq = ++trackSeq;
      fade(0, 0.6, () => {
        if (seq === trackSeq && mode === "files") playTrack();
      });
    }),
    get on() {
      return wanted;
    },
    get audible() {
      return playing;
    },
    get track() {
      return track;
    },
    get wanted() {
      return wanted;
    },
  };
}

// Pages that show the player's state listen for "tavro-music" on the document.
const music = createMusic({ token: () => TOKEN, onChange: () => { renderMusicButtons(); document.dispatchEvent(new Event("tavro-music")); } });
let musicKey = "";

function musicWanted(st) {
  if (isLocal()) return !st.music.off;
  return localStorage.getItem("tavro-music") === "on";
}

async function setMusicOn(on) {
  music.setWant(on);
  if (!isLocal()) { localStorage.setItem("tavro-music", on ? "on" : "off"); return; }
  try { await api("POST", "/api/settings", { musicOff: !on }); } catch (e) { toast(e.message, "error"); }
  poll();
}

function configureMusic(st) {
  const key = JSON.stringify(st.music);
  if (key === musicKey) return;
  const first = !musicKey;
  musicKey = key;
  music.configure({ style: st.music.style, inGame: st.music.inGame, tracks: st.music.tracks || [], source: st.music.source });
  music.setVolume((st.music.volume || 35) / 100);
  if (first) music.setWant(musicWanted(st));
}

function renderMusicButtons() {
  for (const slot of document.querySelectorAll(".music-slot")) {
    const label = music.on ? "Выключить музыку" : "Включить музыку";
    const btn = h("button", {
      class: "icon-btn music-btn" + (music.on ? " on" : "") + (music.audible ? " playing" : ""),
      "aria-pressed": String(music.on), "aria-label": label, onclick: () => setMusicOn(!music.on),
    }, icon(music.on ? "note" : "mute"));
    btn.title = music.track || tr(label);
    clear(slot, btn);
  }
}
for (const ev of ["pointerdown", "keydown"]) document.addEventListener(ev, () => music.kick(), { capture: true });

// ---------- boot ----------

async function boot() {
  if (!TOKEN) { showWall(); return; }
  await poll();
  if (!S.state) {
    if (document.body.classList.contains("walled")) return;
    clear($("#main"), h("div", { class: "page", "data-page": "offline" }, h("div", { class: "empty" },
      h("h1", null, "Лаунчер не отвечает"),
      h("p", null, "Проверьте, что Tavro запущен на компьютере и телефон в той же сети Wi‑Fi."),
      h("button", { class: "btn accent", onclick: () => location.reload() }, icon("refresh"), "Обновить"))));
    setTimeout(boot, 4000);
    return;
  }
  renderNav();
  applyUI(S.state.ui);
  globalListeners.push((st) => {
    music.duck((st.games || []).some((g) => g.running));
    configureMusic(st);
    applyUI(st.ui);
  });
  document.head.appendChild(h("link", { rel: "manifest", href: withToken("/api/manifest") }));
  installHint();
  if (!location.hash || location.hash === "#" || location.hash === "#/") history.replaceState(null, "", location.pathname + location.search + "#/play");
  window.addEventListener("hashchange", route);
  await route();
  // The audio engine takes a while to start in some browsers; the first page comes first.
  configureMusic(S.state);
  renderMusicButtons();
  if (S.state.ui && !S.state.ui.langPicked) languageDialog();
  setInterval(poll, 1500);
}

// ---------- instances ----------

const LOADERS = [["vanilla", "Ванилла"], ["fabric", "Fabric"], ["forge", "Forge"], ["neoforge", "NeoForge"], ["quilt", "Quilt"]];
const VERSION_TYPES = { snapshot: "снапшот", old_beta: "бета", old_alpha: "альфа" };
const INSTANCE_COLOURS = ["#4caf6a", "#e0a43a", "#5b8def", "#c95fd6", "#e5624f", "#3fb6b0", "#8d6e63", "#7c8cff"];
const modded = (i) => i.loader && i.loader !== "vanilla";

function instanceColour(inst) {
  if (inst.color) return inst.color;
  let n = 0;
  for (const c of inst.id || "") n = (n * 31 + c.charCodeAt(0)) >>> 0;
  return INSTANCE_COLOURS[n % INSTANCE_COLOURS.length];
}
const instanceBadge = (inst, size) => h("span", { class: "inst-icon" + (size ? " " + size : ""), style: { background: instanceColour(inst) } }, raw((inst.name || "?")[0].toUpperCase()));
const instanceSub = (inst) => [raw(inst.mcVersion), " · ", inst.loaderTitle || (LOADERS.find(([id]) => id === (inst.loader || "vanilla")) || [])[1] || raw(inst.loader)];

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

function repair(inst, btn, onDone) {
  return act(btn, "Не получилось проверить файлы", async () => {
    const r = await api("POST", `/api/instances/${inst.id}/repair`);
    watchTask(r.taskId, { onDone: () => { toast(tr("Сборка «%s» готова").replace("%s", inst.name)); if (onDone) onDone(); }, onError: (t) => errorBox("Установка не удалась", t.error) });
  });
}

// The button that fits the instance's state; redrawn only when the state changes.
function instanceButton(inst, state, onChanged, big) {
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
    ];
  }
}

const STATE_LABELS = { running: "Запущена", launching: "Запускается", busy: "Устанавливается", incomplete: "Не установлена", crashed: "Вылетела", ready: "Готова" };

// Keeps the state-dependent parts of instance views current on every poll without redrawing
// anything whose state did not change.
function liveInstances(onTasksChanged) {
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

PAGES.play = async (ctx) => {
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
};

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

async function newInstanceDialog() {
  const manifest = await api("GET", "/api/versions").catch((e) => { errorBox("Не удалось загрузить список версий", e.message); return null; });
  if (!manifest) return;
  let loader = "vanilla";
  const versionSel = h("select", { "aria-label": "Версия Minecraft" });
  const loaderSel = h("select", { "aria-label": "Версия загрузчика" });
  const loaderNote = h("small", { class: "muted" });
  const loaderField = h("div", { hidden: true }, field("Версия загрузчика", loaderSel), loaderNote);
  const name = h("input", { type: "text", maxlength: 60, placeholder: "Например: Выживание с друзьями" });
  const snaps = h("input", { type: "checkbox" });
  const create = h("button", { class: "btn accent", onclick: submit }, "Создать");
  const fillVersions = () => {
    const keep = versionSel.value || manifest.latest.release;
    clear(versionSel, manifest.versions.filter((v) => snaps.checked || v.type === "release").map((v) =>
      h("option", { value: v.id, selected: v.id === keep }, raw(v.id), VERSION_TYPES[v.type] ? [" (", VERSION_TYPES[v.type], ")"] : null)));
  };
  let loadSeq = 0;
  const fillLoaders = debounce(150, async () => {
    if (loader === "vanilla") return;
    const seq = ++loadSeq;
    clear(loaderSel);
    loaderNote.textContent = tr("Загрузка…");
    create.disabled = true;
    let list;
    try { list = await api("GET", `/api/loaders?loader=${loader}&mc=${encodeURIComponent(versionSel.value)}`); } catch (e) {
      if (seq === loadSeq) loaderNote.textContent = e.message;
      return;
    }
    if (seq !== loadSeq) return;
    list = (list || []).slice(0, 200);
    const pick = list.find((v) => v.tag === "рекомендуемая") || list.find((v) => v.stable) || list[0];
    clear(loaderSel, list.map((v) => h("option", { value: v.version, selected: v === pick }, raw(v.version), v.tag ? [" — ", v.tag] : v.stable ? null : " (бета)")));
    const title = LOADERS.find(([id]) => id === loader)[1];
    loaderNote.textContent = list.length ? "" : tr("%s не поддерживает Minecraft %v").replace("%s", title).replace("%v", versionSel.value);
    create.disabled = !list.length;
  });
  snaps.addEventListener("change", fillVersions);
  versionSel.addEventListener("change", fillLoaders);
  fillVersions();
  const m = modal({
    title: "Новая сборка",
    body: h("div", { class: "form" },
      field("Название", name, "Можно оставить пустым — назовём по версии"),
      field("Версия Minecraft", versionSel),
      h("label", { class: "check" }, snaps, h("span", null, "Показать снапшоты, бета- и альфа-версии")),
      h("div", { class: "field" }, h("span", null, "Загрузчик модов"), segmented(LOADERS, loader, (v) => {
        loader = v;
        loaderField.hidden = v === "vanilla";
        create.disabled = false;
        if (v !== "vanilla") fillLoaders();
      })),
      loaderField),
    actions: [h("button", { class: "btn", onclick: () => m.close() }, "Отмена"), create],
  });
  async function submit() {
    await act(create, "Не получилось создать сборку", async () => {
      const r = await api("POST", "/api/instances", { name: name.value.trim(), mcVersion: versionSel.value, loader, loaderVersion: loader === "vanilla" ? "" : loaderSel.value });
      m.close();
      toast(tr("Сборка «%s» устанавливается").replace("%s", r.instance.name));
      watchTask(r.taskId, { onDone: () => toast(tr("Сборка «%s» готова").replace("%s", r.instance.name)), onError: (t) => errorBox("Установка не удалась", t.error) });
      if (parseHash().name === "play") route();
    });
  }
}

function mergeDialog(list) {
  const bases = list.filter(modded);
  const baseSel = h("select", { "aria-label": "Основа" }, bases.map((i) => h("option", { value: i.id }, raw(i.name))));
  const others = h("div", { class: "checks" });
  const name = h("input", { type: "text", maxlength: 60 });
  const warn = h("p", { class: "note warn", hidden: true });
  let named = false;
  name.addEventListener("input", () => { named = true; });
  const picked = () => [...others.querySelectorAll("input:checked")].map((c) => list.find((i) => i.id === c.value));
  const refresh = () => {
    const base = list.find((i) => i.id === baseSel.value);
    const chosen = picked().filter((i) => i.id !== base.id);
    if (!named) name.value = [base, ...chosen].map((i) => i.name).join(" + ");
    const odd = chosen.filter((i) => modded(i) && (i.mcVersion !== base.mcVersion || i.loader !== base.loader));
    warn.hidden = !odd.length;
    warn.textContent = odd.length ? tr("Другая версия или загрузчик: ") + odd.map((i) => i.name).join(", ") : "";
  };
  const fillOthers = () => {
    clear(others, list.filter((i) => i.id !== baseSel.value).map((i) =>
      h("label", { class: "check" }, h("input", { type: "checkbox", value: i.id, onchange: refresh }), h("span", null, raw(i.name), " ", h("small", { class: "muted" }, instanceSub(i))))));
    refresh();
  };
  baseSel.addEventListener("change", fillOthers);
  const go = h("button", { class: "btn accent", onclick: () => act(go, "Не получилось объединить", async () => {
    const r = await api("POST", "/api/instances/merge", { name: name.value.trim(), base: baseSel.value, others: picked().map((i) => i.id) });
    m.close();
    watchTask(r.taskId, { onDone: (t) => { reportDialog("Сборки объединены", t.result && t.result.report); route(); }, onError: (t) => errorBox("Объединить не получилось", t.error) });
  }) }, "Объединить");
  const m = modal({ title: "Объединить сборки", body: h("div", { class: "form" }, field("Основа", baseSel), h("div", { class: "field" }, h("span", null, "Добавить моды из"), others), field("Название", name), warn),
    actions: [h("button", { class: "btn", onclick: () => m.close() }, "Отмена"), go] });
  fillOthers();
}

// Merge and fixer reports; the full report view arrives with the compatibility checks.
function reportDialog(title, report) {
  const m = modal({ title, body: h("pre", { class: "note" }, raw(report ? JSON.stringify(report, null, 2) : "")), actions: [h("button", { class: "btn accent", onclick: () => m.close() }, "OK")] });
}

const SERVER_STATUS = { running: "Работает", starting: "Запускается", stopping: "Останавливается", stopped: "Выключен", crashed: "Упал" };

function serversCard() {
  const body = h("div", { class: "mini-list" });
  const el = card({ class: "servers-card", hidden: true }, h("div", { class: "card-head" }, h("h3", null, "Серверы"), h("a", { href: "#/servers" }, "Все")), body);
  let key = null;
  const draw = (st) => {
    const list = (st.servers || []).slice(0, 4);
    const k = JSON.stringify([TavroI18n.getLang(), list]);
    if (k === key) return;
    key = k;
    el.hidden = !list.length;
    clear(body, list.map((s) => {
      const on = s.status === "running" || s.status === "starting";
      const action = on ? "stop" : "start";
      return h("div", { class: "mini-row" }, h("a", { href: `#/server/${encodeURIComponent(s.id)}` }, h("b", null, raw(s.name)),
        h("small", { class: "status " + s.status }, SERVER_STATUS[s.status] || raw(s.status), s.status === "running" ? raw(" · " + (s.players || 0)) : null)),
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
      h("button", { class: "btn small", onclick: (e) => act(e.currentTarget, "Не получилось поставить", async () => {
        const r2 = await api("POST", "/api/content/install", { source: "modrinth", projectId: p.id, versionId: "", type: target ? "mod" : "modpack", title: p.title, icon: p.icon || "",
          target: target ? { kind: "instance", id: target.id } : { kind: "new" } });
        toast(tr("Ставлю «%s»").replace("%s", p.title));
        watchTask(r2.taskId, { onError: (t) => errorBox("Установка не удалась", t.error) });
      }) }, "Поставить"))));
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

// ---------- instance page ----------

// A console of log lines fetched from `url` with ?since=; a `next` that goes backwards means a
// new run, so the view starts over.
function consoleView(url, tab) {
  const box = h("div", { class: "console", role: "log" });
  let next = 0, lines = 0, busy = false;
  const kind = (l) => /\b(ERROR|FATAL|SEVERE)\b|Exception|Caused by/.test(l) ? "err" : /\bWARN(ING)?\b/.test(l) ? "warn" : /^(\[Tavro\]|> )/.test(l) ? "me" : null;
  const load = async () => {
    if (busy) return;
    busy = true;
    try {
      const r = await api("GET", url + (url.includes("?") ? "&" : "?") + "since=" + next);
      if (r.next < next) { box.replaceChildren(); lines = 0; }
      next = r.next;
      if (r.lines && r.lines.length) {
        const atBottom = box.scrollHeight - box.scrollTop - box.clientHeight <= 30;
        const frag = document.createDocumentFragment();
        for (const l of r.lines) frag.appendChild(h("div", { class: kind(l) }, raw(l)));
        box.appendChild(frag);
        lines += r.lines.length;
        while (lines > 3000) { box.firstChild.remove(); lines--; }
        if (atBottom) box.scrollTop = box.scrollHeight;
      }
    } catch (e) {
      console.warn("log", e.message);
    } finally { busy = false; }
  };
  load();
  every(1000, load, tab);
  return box;
}

const INSTANCE_TABS = [["log", "Журнал"], ["settings", "Настройки"]];

PAGES.instance = async (ctx) => {
  let inst = await api("GET", "/api/instances/" + encodeURIComponent(ctx.arg));
  const tabs = INSTANCE_TABS;
  let tab = tabs.some(([id]) => id === ctx.query.get("tab")) ? ctx.query.get("tab") : tabs[0][0];
  const body = h("div", { class: "tab-body" });
  const actions = h("div", { class: "head-actions" });
  const live = liveInstances(async () => {
    try { Object.assign(inst, await api("GET", "/api/instances/" + encodeURIComponent(inst.id))); } catch { /* deleted meanwhile */ }
  });
  live.bind(inst, actions, (s) => instanceButton(inst, s, null));
  const show = (id) => {
    tab = id;
    runCleanups(true);
    history.replaceState(null, "", `#/instance/${encodeURIComponent(inst.id)}?tab=${id}`);
    bar.querySelectorAll(".tab").forEach((b) => b.classList.toggle("on", b.dataset.tab === id));
    clear(body, id === "log" ? consoleView(`/api/instances/${inst.id}/log`, true) : instanceSettings(inst));
  };
  const bar = h("div", { class: "tabs", role: "tablist" }, tabs.map(([id, label]) => h("button", { class: "tab", role: "tab", "data-tab": id, onclick: () => show(id) }, label)));
  const page = h("div", { class: "page instance" },
    h("a", { class: "back", href: "#/play" }, icon("back"), "Все сборки"),
    h("div", { class: "page-head" }, instanceBadge(inst, "big"), h("div", { class: "grow" }, h("h1", null, raw(inst.name)), h("p", { class: "muted" }, instanceSub(inst))), actions),
    bar, body);
  live.update(S.state);
  show(tab);
  return page;
};

function instanceSettings(inst) {
  const name = h("input", { type: "text", maxlength: 60, value: inst.name });
  const mem = h("input", { type: "number", min: 512, step: 256, value: inst.memoryMB || "", placeholder: "Как в настройках лаунчера" });
  const jvm = h("input", { type: "text", value: inst.jvmArgs || "", placeholder: "-XX:+UseG1GC" });
  const java = h("input", { type: "text", value: inst.javaPath || "", placeholder: "Автоматически" });
  let colour = instanceColour(inst);
  const colours = h("div", { class: "swatches" }, INSTANCE_COLOURS.map((c) => h("button", { type: "button", class: "swatch" + (c === colour ? " on" : ""), style: { background: c }, "aria-label": c,
    onclick: (e) => { colour = c; colours.querySelectorAll(".swatch").forEach((b) => b.classList.toggle("on", b === e.currentTarget)); } })));
  const save = h("button", { class: "btn accent", onclick: () => act(save, "Не получилось сохранить", async () => {
    await api("PATCH", "/api/instances/" + inst.id, { name: name.value.trim(), memoryMB: Number(mem.value) || 0, jvmArgs: jvm.value.trim(), javaPath: java.value.trim(), color: colour });
    toast("Сохранено");
    route();
  }) }, "Сохранить");
  return h("div", { class: "stack" },
    card(null, h("h3", null, "Сборка"), h("div", { class: "form" }, field("Название", name), field("Память, МБ", mem, "Пусто — как в настройках лаунчера"),
      field("Аргументы JVM", jvm), field("Путь к Java", java, "Пусто — подберём сами"), h("div", { class: "field" }, h("span", null, "Цвет значка"), colours)),
    h("div", { class: "row" }, save)),
    card(null, h("h3", null, "Обслуживание"), h("div", { class: "row" },
      h("button", { class: "btn", onclick: (e) => repair(inst, e.currentTarget) }, icon("refresh"), "Проверить файлы"),
      h("button", { class: "btn", onclick: (e) => act(e.currentTarget, "Не получилось открыть папку", () => api("POST", `/api/instances/${inst.id}/open`)) }, icon("folder"), "Открыть папку"),
      h("button", { class: "btn danger", onclick: async (e) => {
        if (!(await confirmBox("Удалить сборку?", tr("Сборка «%s» и все её миры будут удалены с компьютера.").replace("%s", inst.name), "Удалить", true))) return;
        act(e.currentTarget, "Не получилось удалить", async () => { await api("DELETE", "/api/instances/" + inst.id); toast("Сборка удалена"); location.hash = "#/play"; });
      } }, icon("trash"), "Удалить"))));
}

// ---------- pages whose features arrive later ----------

function pendingPage(title, path) {
  return async () => {
    const note = h("p", { class: "muted" }, "Загрузка…");
    api("GET", path).then(() => clear(note)).catch((e) => clear(note, e.message));
    return h("div", { class: "page" }, pageHead(title), card(null, note));
  };
}
PAGES.catalog = pendingPage("Каталог", "/api/content/search?source=modrinth&type=mod&q=&sort=relevance&offset=0");
PAGES.servers = pendingPage("Серверы", "/api/servers");
PAGES.server = pendingPage("Сервер", "/api/servers");

// ---------- account ----------

const PLAY_MODES = [["", "Автоматически"], ["official", "Через Minecraft Launcher"], ["tavro", "Прямо из Tavro"]];
const clientIdMessage = (e) => e.code === "NO_CLIENT_ID" ? tr("Укажите Client ID в Настройках.") : e.message;

PAGES.account = async () => {
  const info = await api("GET", "/api/accounts");
  const accounts = info.accounts || [];
  const after = () => { poll(); route(); };
  const list = accounts.length ? h("div", { class: "mini-list" }, accounts.map((a) => h("div", { class: "mini-row account-row" + (a.active ? " active" : ""), "data-account": a.uuid },
    h("span", { class: "letter", style: { background: a.type === "offline" ? "#8d6e63" : "#3fb6b0" } }, raw((a.name || "?")[0].toUpperCase())),
    h("span", { class: "grow" }, h("b", null, raw(a.name)), h("small", { class: "muted" }, a.type === "offline" ? "Офлайн-профиль" : a.verified === "official" ? "Профиль Minecraft" : "Аккаунт Microsoft")),
    a.active ? h("span", { class: "chip accent" }, "Играет") : h("button", { class: "btn small", onclick: (e) => act(e.currentTarget, "Не получилось выбрать", () => api("POST", `/api/accounts/${a.uuid}/select`).then(after)) }, "Выбрать"),
    h("button", { class: "icon-btn", title: "Выйти", "aria-label": "Выйти", onclick: async (e) => {
      if (!(await confirmBox("Выйти из аккаунта?", tr("Профиль «%s» будет удалён из лаунчера.").replace("%s", a.name), "Выйти", true))) return;
      act(e.currentTarget, "Не получилось выйти", () => api("DELETE", "/api/accounts/" + a.uuid).then(after));
    } }, icon("trash")))))
    : h("p", { class: "muted" }, "Пока ни одного аккаунта. Войдите через Microsoft или создайте офлайн-профиль.");

  const email = h("input", { type: "email", placeholder: "E-mail (необязательно)" });
  const microsoft = info.hasClientId
    ? [h("p", { class: "muted" }, "Лицензия Minecraft: скины, сетевые серверы и Realms."),
      isLocal() ? h("div", { class: "row" }, email, h("button", { class: "btn accent", onclick: () => signIn("browser", email.value.trim()) }, "Войти через браузер")) : null,
      h("div", { class: "row" }, h("button", { class: "btn" + (isLocal() ? "" : " accent"), onclick: () => signIn("code", "") }, "Войти по коду"))]
    : h("p", { class: "note" }, "Для входа через Microsoft укажите Client ID в ", h("a", { href: "#/settings" }, "Настройках"), ".");

  const name = h("input", { type: "text", maxlength: 16, placeholder: "Ник", pattern: "[A-Za-z0-9_]{3,16}" });
  const addOffline = h("button", { class: "btn accent", onclick: () => act(addOffline, "Не получилось создать профиль", async () => {
    const a = await api("POST", "/api/accounts/offline", { name: name.value.trim() });
    toast(tr("Профиль «%s» создан").replace("%s", a.name));
    after();
  }) }, icon("plus"), "Создать");
  name.addEventListener("keydown", (e) => { if (e.key === "Enter") addOffline.click(); });

  const official = (info.officialProfiles || []).length ? card(null, h("h3", null, "Профили Minecraft Launcher"),
    h("div", { class: "mini-list" }, info.officialProfiles.map((p) => h("div", { class: "mini-row" }, h("b", { class: "grow" }, raw(p.name)),
      h("button", { class: "btn small", onclick: (e) => act(e.currentTarget, "Не получилось", () => api("POST", "/api/accounts/from-official", { uuid: p.uuid }).then(after)) }, "Играть под этим профилем"))))) : null;

  const modes = info.officialLauncher ? card(null, h("h3", null, "Как запускать игру"),
    segmented(PLAY_MODES, info.playVia || "", (mode) => act(null, "Не получилось", () => api("POST", "/api/play-via", { mode }).then(poll)))) : null;

  return h("div", { class: "page account" }, pageHead("Аккаунт"),
    h("div", { class: "cols" },
      h("div", { class: "stack" }, card(null, h("h3", null, "Сохранённые аккаунты"), list), official, modes),
      h("div", { class: "stack" },
        card(null, h("h3", null, "Аккаунт Microsoft"), microsoft),
        card(null, h("h3", null, "Офлайн-профиль"), h("p", { class: "muted" }, "Для игры без лицензии: одиночная игра и серверы без проверки."),
          h("div", { class: "row" }, name, addOffline), h("small", { class: "muted" }, "До 16 символов: латиница, цифры и _")))));
};

async function signIn(mode, email) {
  let view;
  try { view = await api("POST", "/api/accounts/microsoft", { mode, email }); } catch (e) { errorBox("Вход не удался", clientIdMessage(e)); return; }
  const body = h("div", { class: "signin" });
  let timer;
  const m = modal({
    title: "Вход через Microsoft", body,
    onClose: () => {
      clearInterval(timer);
      if (view.status === "waiting" || view.status === "browser") api("DELETE", "/api/accounts/microsoft").catch(() => {});
    },
  });
  const draw = () => {
    switch (view.status) {
      case "waiting":
        return clear(body, h("p", null, "Откройте страницу входа и введите код:"),
          h("div", { class: "user-code" }, raw(view.userCode), h("button", { class: "icon-btn", "aria-label": "Скопировать", onclick: () => copyText(view.userCode).then(() => toast("Код скопирован")) }, icon("copy"))),
          h("button", { class: "btn accent", onclick: () => openLink(view.verificationUri) }, icon("link"), raw(view.verificationUri)),
          h("p", { class: "muted" }, h("span", { class: "spinner" }), "Ждём подтверждения…"));
      case "browser":
        return clear(body, h("p", null, "Войдите в открывшемся окне браузера."),
          view.verificationUri ? h("button", { class: "btn", onclick: () => openLink(view.verificationUri) }, icon("link"), "Открыть ещё раз") : null,
          h("p", { class: "muted" }, h("span", { class: "spinner" }), "Ждём подтверждения…"));
      case "error": return clear(body, h("pre", { class: "note error-text" }, raw(view.error || view.message)));
      default: return clear(body, h("p", null, h("span", { class: "spinner" }), view.message ? raw(view.message) : "Проверяем…"));
    }
  };
  draw();
  timer = setInterval(async () => {
    try { view = await api("GET", "/api/accounts/microsoft"); } catch { return; }
    if (m.closed) return;
    if (view.status === "done") {
      clearInterval(timer);
      m.close();
      toast(tr("Вы вошли как ") + view.name);
      poll();
      if (parseHash().name === "account") route();
      return;
    }
    draw();
    if (view.status === "error") clearInterval(timer);
  }, 1500);
}

// ---------- phone ----------

PAGES.phone = async (ctx) => {
  const body = h("div", { class: "stack" });
  const load = async () => {
    const info = await api("GET", "/api/lan");
    if (stale(ctx)) return;
    const urls = info.urls || [];
    clear(body,
      card(null, toggle("Открыть доступ с телефона", info.enabled, (on, input) => act(input, "Не получилось", async () => {
        await api("POST", "/api/lan", { enabled: on });
        await new Promise((r) => setTimeout(r, 1200));
        if (!stale(ctx)) await load();
      })), h("p", { class: "muted" }, "Телефон должен быть в той же сети Wi‑Fi, что и компьютер.")),
      !urls.length ? card({ class: "warn-card" }, h("p", { class: "note warn" }, "У компьютера нет локальной сети — подключите его к Wi‑Fi или кабелю.")) :
      info.enabled ? card({ class: "qr-card" },
        info.qr ? h("img", { class: "qr", src: info.qr, alt: "QR-код", width: 240, height: 240 }) : null,
        h("div", null, h("h3", null, "Отсканируйте камерой телефона"), h("p", { class: "muted" }, "Или откройте адрес в браузере телефона:"),
          urls.map((u) => h("div", { class: "url-row" }, h("code", null, raw(u)), h("button", { class: "icon-btn", "aria-label": "Скопировать", onclick: () => copyText(u).then(() => toast("Адрес скопирован")) }, icon("copy"))))))
        : card(null, h("p", { class: "muted" }, "Включите доступ — здесь появится QR-код.")));
  };
  await load();
  return h("div", { class: "page phone" }, pageHead("С телефона"), h("p", { class: "lead" }, "Управляйте лаунчером с телефона: запускайте сборки и серверы, ставьте моды."), body);
};

// ---------- settings ----------

const MOODS = { calm: "Спокойная", night: "Ночная", piano: "Пианино", space: "Космос" };

async function saveSettings(patch, done) {
  try {
    await api("POST", "/api/settings", patch);
    if (done) toast(done);
  } catch (e) { errorBox("Не получилось сохранить", e.message); }
  poll();
}

PAGES.settings = async (ctx) => {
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
    section("lang", "Язык", segmented([["ru", "Русский"], ["en", "English"]], TavroI18n.getLang(), (lang) => saveUI({ lang }))),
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
};

async function quitLauncher() {
  if (!(await confirmBox("Выйти из лаунчера?", "Tavro закроется. Запущенные игры продолжат работать.", "Закрыть Tavro", true))) return;
  try { await api("POST", "/api/quit"); } catch (e) { errorBox("Не получилось закрыть лаунчер", e.message); return; }
  document.body.classList.add("closed");
  clear($("#main"), h("div", { class: "page", "data-page": "closed" }, h("div", { class: "empty" }, h("h1", null, "Лаунчер закрыт"), h("p", { class: "muted" }, "Это окно можно закрыть."))));
  setTimeout(() => window.close(), 600);
}

boot();
