// The shell every page lives in: calls to the launcher and the client's state, toasts and
// dialogs, the 1.5-second state poll with the task watchers, the task dock and the account
// chips, the hash router, the appearance engine and the music player. One module rather than
// one per part: each module is a request of its own on the first load (see docs/ARCHITECTURE.md).
import { getLang, setLang, tr } from "../i18n.js";
import { $, clear, h, icon, raw } from "./dom.js";

// ---------- launcher calls ----------

// The client's state: the last answer of GET /api/state, whether the last poll failed, and the
// appearance settings last applied.
export const S = { state: null, offline: false, ui: null, uiKey: "" };

export const isIOS = /iPad|iPhone|iPod/.test(navigator.userAgent) || (navigator.platform === "MacIntel" && navigator.maxTouchPoints > 1);
export const TOKEN = (() => {
  const q = new URLSearchParams(location.search).get("t");
  if (q) {
    localStorage.setItem("tavro-token", q);
    // iOS keeps the address: a Home-Screen shortcut reuses it.
    if (!isIOS) history.replaceState(null, "", location.pathname + (location.hash || "#/play"));
  }
  return q || localStorage.getItem("tavro-token") || "";
})();
export const withToken = (url) => url + (url.includes("?") ? "&" : "?") + "t=" + encodeURIComponent(TOKEN);

export async function api(method, path, body) {
  // index.html asks for the first GETs while the scripts still load; each answer serves once.
  const early = method === "GET" && window.tavroEarly && window.tavroEarly.get(path);
  if (early) {
    window.tavroEarly.delete(path);
    return answer(early);
  }
  const opts = { method, headers: { "X-Token": TOKEN } };
  if (body instanceof FormData) opts.body = body;
  else if (body !== undefined) {
    opts.body = JSON.stringify(body);
    opts.headers["Content-Type"] = "application/json";
  }
  return answer(fetch(path, opts).then((res) => res.text().then((text) => ({ ok: res.ok, status: res.status, text }))));
}

// Turns a pending answer ({ok, status, text}) into its data, or an error carrying the answer's
// message, code and status.
async function answer(pending) {
  let res;
  try { res = await pending; } catch {
    throw new Error(tr("Нет связи с лаунчером на компьютере. Он запущен?"));
  }
  let data = res.text;
  try { data = res.text ? JSON.parse(res.text) : null; } catch { /* a plain-text answer */ }
  if (!res.ok) {
    const err = new Error((data && data.error) || tr("Ошибка ") + res.status);
    err.code = data && data.code;
    err.status = res.status;
    throw err;
  }
  return data;
}

export function uploadFiles(url, files) {
  const form = new FormData();
  for (const f of files) form.append("file", f, f.name);
  return api("POST", url, form);
}

export const isLocal = () => !S.state || S.state.isLocal !== false;

export async function openLink(url) {
  if (isLocal()) {
    try { await api("POST", "/api/open-url", { url }); return; } catch { /* fall back to a tab */ }
  }
  window.open(url, "_blank", "noopener");
}

// ---------- toasts and dialogs ----------

export function toast(text, kind) {
  const el = h("div", { class: "toast" + (kind ? " " + kind : "") }, text);
  $("#toasts").appendChild(el);
  setTimeout(() => el.remove(), kind === "error" ? 7000 : 4200);
}

let openModals = [];
export function modal({ title, body, actions = [], wide = false, onClose }) {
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

export function confirmBox(title, text, label, danger) {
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

export function errorBox(title, message) {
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

export async function copyText(text) {
  try { await navigator.clipboard.writeText(text); return; } catch { /* not a secure context */ }
  const ta = h("textarea", { value: text });
  document.body.appendChild(ta);
  ta.select();
  document.execCommand("copy");
  ta.remove();
}

// The browser's file dialog; fn gets the picked files.
export function pickFiles(accept, multiple, fn) {
  const input = h("input", { type: "file", accept, multiple, hidden: true });
  input.addEventListener("change", () => { if (input.files.length) fn([...input.files]); input.remove(); });
  document.body.appendChild(input);
  input.click();
}

// Runs an action from a button: the button is disabled meanwhile, failures open the error box.
export async function act(btn, title, fn) {
  if (btn) btn.disabled = true;
  try { return await fn(); } catch (e) { errorBox(title, e.message); } finally { if (btn) btn.disabled = false; }
}

// ---------- state poll ----------

// Each poll refreshes the task watchers, the task dock, the account chips, and the state
// listeners of the page and of the shell.
const watchers = new Map();   // task id -> {onDone, onError}
const dismissed = new Set();  // task ids closed in the dock
let pageListeners = [];
const globalListeners = [];

// A listener of the current page, dropped at the next route change.
export const onState = (fn) => pageListeners.push(fn);
export const onEveryState = (fn) => globalListeners.push(fn);
const dropPageListeners = () => { pageListeners = []; };

let polling = false;
export async function poll() {
  if (polling) return;
  polling = true;
  try {
    S.state = await api("GET", "/api/state");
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

export function showWall() {
  if (document.body.classList.contains("walled")) return;
  clear($("#main"), h("div", { class: "page wall", "data-page": "wall" }, h("div", { class: "empty" },
    h("h1", null, "Нет доступа"),
    h("p", null, "Эта ссылка устарела или открыта без ключа. На компьютере откройте Tavro → «С телефона» и отсканируйте QR-код ещё раз."))));
  document.body.classList.add("walled");
}

// ---------- tasks ----------

export function watchTask(id, callbacks) {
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

// The dock and the chips redraw only when what they show (or the language) changed.
let dockKey = null;
function renderDock(force) {
  const tasks = dockTasks();
  const key = JSON.stringify([getLang(), tasks]);
  if (key === dockKey && !force) return;
  dockKey = key;
  for (const id of ["taskdock", "taskdock-m"]) clear(document.getElementById(id), tasks.map(taskView));
}

// ---------- account chips ----------

let chipKey = null;
function renderChips() {
  const a = S.state && S.state.account;
  const key = JSON.stringify([getLang(), a]);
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

// ---------- router ----------

const NAV = [
  ["play", "Играть", "play"], ["catalog", "Каталог", "chest"], ["servers", "Серверы", "server"],
  ["account", "Аккаунт", "user"], ["phone", "С телефона", "phone"], ["settings", "Настройки", "gear"],
];
const PARENT = { instance: "play", server: "servers" };
// Route name -> the module in pages/ that exports a function of that name drawing the page.
const PAGES = {
  play: "play", instance: "instance", catalog: "catalog", servers: "servers", server: "servers",
  account: "account", phone: "phone", settings: "settings",
};

let cleanups = [];  // {fn, tab}
let routeSeq = 0;

export function parseHash() {
  const m = /^#\/([^/?]*)(?:\/([^?]*))?(?:\?(.*))?$/.exec(location.hash) || [];
  const name = m[1] || "play";
  return { name: PAGES[name] ? name : "play", arg: m[2] ? decodeURIComponent(m[2]) : "", query: new URLSearchParams(m[3] || "") };
}

export function renderNav() {
  const active = PARENT[parseHash().name] || parseHash().name;
  const entry = ([id, label, ic]) => h("li", null, h("a", { href: "#/" + id, class: id === active ? "active" : null, "data-nav": id }, icon(ic), h("span", null, label)));
  clear($("#nav"), NAV.filter(([id]) => id !== "phone" || isLocal()).map(entry));
  clear($("#bottomnav"), NAV.filter(([id]) => id !== "phone").map(entry));
}

// Clean-ups run at the next route change; tab-scoped ones (tab = true) also when the page
// switches tabs.
export function runCleanups(tabOnly) {
  const keep = [];
  for (const c of cleanups) {
    if (tabOnly && !c.tab) { keep.push(c); continue; }
    try { c.fn(); } catch (e) { console.warn("cleanup", e); }
  }
  cleanups = keep;
}
export const onCleanup = (fn, tab = false) => cleanups.push({ fn, tab });
export function every(ms, fn, tab = false) { const id = setInterval(fn, ms); onCleanup(() => clearInterval(id), tab); return id; }

// Page modules by file, once imported. The home page comes with the shell (app.js imports it),
// so the window's first page draws without waiting for an import; others load on first visit.
const loaded = {};
export const addPages = (file, module) => { loaded[file] = module; };

export async function route() {
  const seq = ++routeSeq;
  runCleanups(false);
  dropPageListeners();
  renderNav();
  const { name, arg, query } = parseHash();
  const main = $("#main");
  clear(main, h("div", { class: "loading" }, h("span", { class: "spinner" }), "Загрузка…"));
  try {
    const file = PAGES[name];
    const draw = (loaded[file] || (loaded[file] = await import(`../pages/${file}.js`)))[name];
    const page = await draw({ arg, query, seq });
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
// A render (or a load it started) belongs to a route the user has already left.
export const stale = (ctx) => ctx.seq !== routeSeq;

// ---------- appearance ----------

// Themes, accents and secret words become CSS variables and body classes.
const THEME_KEYS = ["night", "night-deep", "slate", "slate-2", "slate-3", "line", "sky", "land-back", "land-front", "moon"];
export const THEMES = {
  night: ["Ночь", "#17182b", "#111222", "#202238", "#292c48", "#33375a", "#373a5c", "#23214a 0%, #3b2c5e 52%, #6a3f62 100%", "#2b2453", "#141130", "#f6efd6"],
  forest: ["Лес", "#131c17", "#0e1511", "#1a2620", "#223128", "#2b3d32", "#34493c", "#1b3a4a 0%, #3f6f6a 50%, #b7a86a 100%", "#2c4a34", "#13241a", "#fff1b8"],
  nether: ["Незер", "#1d1012", "#150a0c", "#28171a", "#331e22", "#40262b", "#4c2d33", "#2a0b0e 0%, #6b1d18 55%, #c8501e 100%", "#4a1916", "#1f0a0a", "#ffb066"],
  end: ["Энд", "#130f1b", "#0d0a13", "#1c1727", "#252035", "#2f2943", "#3b3452", "#07060d 0%, #1d1530 55%, #4a3570 100%", "#cfc995", "#2a2440", "#e9d7ff"],
  ocean: ["Океан", "#0f1a22", "#0a131a", "#152430", "#1c2f3d", "#243a4b", "#2d4659", "#0b2742 0%, #1d5d7d 55%, #4fb3b0 100%", "#1b4a5c", "#0b1f2b", "#e6fbff"],
};
export const ACCENTS = [["#ffb347", "Факел"], ["#4fd98c", "Изумруд"], ["#4fd1e0", "Алмаз"], ["#f05d5a", "Редстоун"], ["#b98cff", "Аметист"], ["#ffd34d", "Золото"], ["#ff8ac9", "Вишня"]];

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

export function secretKind(word) {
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

export function applyUI(ui) {
  const key = JSON.stringify(ui || {});
  if (key === S.uiKey) return;
  S.uiKey = key;
  S.ui = ui = ui || {};
  if (ui.lang && setLang(ui.lang)) relabel();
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

// Parts of the page outside the router's reach (the assistant widget) that draw themselves
// again after a language switch.
const relabelers = [];
export const onRelabel = (fn) => relabelers.push(fn);

// After a language switch everything already drawn is drawn again.
function relabel() {
  relabelers.forEach((fn) => fn());
  renderNav();
  renderDock();
  renderChips();
  renderMusicButtons();
  if (S.state) route();
}

export async function saveUI(patch) {
  const ui = Object.assign({}, S.ui, patch);
  if ("lang" in patch) ui.langPicked = true;
  applyUI(ui);
  const body = {};
  for (const [k, v] of Object.entries(patch)) body["ui" + k[0].toUpperCase() + k.slice(1)] = v;
  try { await api("POST", "/api/settings", body); } catch (e) { toast(e.message, "error"); }
  poll();
}

export function languageDialog() {
  const pick = (lang) => { m.close(); saveUI({ lang }); };
  const m = modal({
    title: raw("Choose Language / Выберите язык"),
    body: h("div", { class: "lang-pick" },
      h("button", { class: "btn big", onclick: () => pick("en") }, raw("English")),
      h("button", { class: "btn big accent", onclick: () => pick("ru") }, raw("Русский"))),
  });
}

// ---------- music player ----------

// The page's one player: the engine of music.js driven by state.music, its on/off choice (a
// setting on the launcher's computer, browser storage on other devices) and the music buttons
// of the sidebar and the top bar.

export const MOODS = { calm: "Спокойная", night: "Ночная", piano: "Пианино", space: "Космос" };

// The engine (music.js) loads once the first page is drawn, which needs nothing of it; until
// then the player is off and silent.
const silent = { on: false, audible: false, track: "", setWant() {}, setVolume() {}, kick() {} };
export let music = silent;
let engine = null;  // the import of music.js, once asked for
let musicKey = "";

function musicWanted(st) {
  if (isLocal()) return !st.music.off;
  return localStorage.getItem("tavro-music") === "on";
}

export async function setMusicOn(on) {
  music.setWant(on);
  if (!isLocal()) { localStorage.setItem("tavro-music", on ? "on" : "off"); return; }
  try { await api("POST", "/api/settings", { musicOff: !on }); } catch (e) { toast(e.message, "error"); }
  poll();
}

// Follows the state: ducked while a game runs, reconfigured when state.music changes. The first
// call loads the engine, which then catches up with the state of its arrival. Pages that show
// the player's state listen for "tavro-music" on the document.
export function syncMusic(st) {
  if (music === silent) {
    engine ||= import("../music.js").then(({ createMusic }) => {
      music = createMusic({ token: () => TOKEN, onChange: () => { renderMusicButtons(); document.dispatchEvent(new Event("tavro-music")); } });
      syncMusic(S.state);
    }, (e) => { engine = null; console.warn("music:", e); });
    return;
  }
  music.duck((st.games || []).some((g) => g.running));
  const key = JSON.stringify(st.music);
  if (key === musicKey) return;
  const first = !musicKey;
  musicKey = key;
  music.configure({ style: st.music.style, inGame: st.music.inGame, tracks: st.music.tracks || [], source: st.music.source });
  music.setVolume((st.music.volume || 35) / 100);
  if (first) music.setWant(musicWanted(st));
}

export function renderMusicButtons() {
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
// Browsers that block autoplay let the music start at the first gesture.
for (const ev of ["pointerdown", "keydown"]) document.addEventListener(ev, () => music.kick(), { capture: true });
