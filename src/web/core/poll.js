// The 1.5-second state poll and everything it refreshes: task watchers, the task dock, the
// account chips, and the state listeners of the page and of the shell; the access wall a
// refused token brings up.
import { getLang } from "../i18n.js";
import { S, answer, api, openLink } from "./api.js";
import { act } from "./dialogs.js";
import { $, clear, h, icon, raw } from "./dom.js";

const watchers = new Map();   // task id -> {onDone, onError}
const dismissed = new Set();  // task ids closed in the dock
let pageListeners = [];
const globalListeners = [];

// A listener of the current page, dropped at the next route change.
export const onState = (fn) => pageListeners.push(fn);
export const onEveryState = (fn) => globalListeners.push(fn);
export const dropPageListeners = () => { pageListeners = []; };

let polling = false;
export async function poll() {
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
export function renderDock(force) {
  const tasks = dockTasks();
  const key = JSON.stringify([getLang(), tasks]);
  if (key === dockKey && !force) return;
  dockKey = key;
  for (const id of ["taskdock", "taskdock-m"]) clear(document.getElementById(id), tasks.map(taskView));
}

// ---------- account chips ----------

let chipKey = null;
export function renderChips() {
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
