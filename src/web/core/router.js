// The hash router: navigation entries, page modules loaded when first visited, dropping of
// stale renders, and the clean-ups and intervals that end with a route or a tab.
import { $, card, clear, h, icon, pageHead } from "./dom.js";
import { api, isLocal } from "./api.js";
import { dropPageListeners } from "./poll.js";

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

// A page whose features arrive later: its heading, and the answer of its route (an error
// until the feature is built).
export function pendingPage(title, path) {
  return async () => {
    const note = h("p", { class: "muted" }, "Загрузка…");
    api("GET", path).then(() => clear(note)).catch((e) => clear(note, e.message));
    return h("div", { class: "page" }, pageHead(title), card(null, note));
  };
}
