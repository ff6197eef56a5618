// The instance page ("#/instance/<id>"): its head with the button its state calls for, the
// content tabs (mods for modded instances, resource packs, shaders, worlds: switching, deleting,
// uploading, opening the folder, finding more in the catalogue), the log tab (a console of the
// game's output) and the settings tab (name, memory, JVM arguments, Java, colour; checking
// files, opening the folder, deleting); the check tab is instance-check.js.
// Routes: GET /api/instances/{id}, GET /api/instances/{id}/content, POST /api/instances/{id}/content/toggle|delete,
// POST /api/instances/{id}/upload, POST /api/instances/{id}/open, GET /api/instances/{id}/log,
// PATCH /api/instances/{id}, DELETE /api/instances/{id}; launching and repairing through play.js.
import { addTexts, tr } from "../i18n.js";
import { card, clear, field, fmtSize, h, icon, raw } from "../core/dom.js";
import { act, api, confirmBox, every, pickFiles, route, runCleanups, S, toast, uploadFiles } from "../core/shell.js";
import { checkTab } from "./instance-check.js";
import { INSTANCE_COLOURS, instanceBadge, instanceButton, instanceColour, instanceSub, liveInstances, modded, repair } from "./play.js";

addTexts({
  "Все сборки": "All instances",
  "Как в настройках лаунчера": "Same as in the launcher settings",
  "Память, МБ": "Memory, MB",
  "Пусто — как в настройках лаунчера": "Empty — same as in the launcher settings",
  "Цвет значка": "Icon color",
  "Обслуживание": "Maintenance",
  "Проверить файлы": "Check files",
  "Открыть папку": "Open folder",
  "Не получилось открыть папку": "Couldn't open the folder",
  "Удалить сборку?": "Delete this instance?",
  "Сборка «%s» и все её миры будут удалены с компьютера.": "Instance “%s” and all its worlds will be deleted from the computer.",
  "Сборка удалена": "Instance deleted",
  "Миры": "Worlds",
  "Найти в каталоге": "Find in the catalog",
  "Загрузить файл": "Upload a file",
  "Не получилось загрузить": "Couldn't upload",
  "Загружено": "Uploaded",
  "Включён": "Enabled",
  "Не получилось переключить": "Couldn't switch it",
  "Удалить файл?": "Delete this file?",
  "Удалить мир?": "Delete this world?",
  "«%s» будет удалён с компьютера.": "“%s” will be deleted from the computer.",
  "Удалено": "Deleted",
  "Здесь пока пусто.": "Nothing here yet.",
  "Миры появятся здесь, когда вы создадите их в игре.": "Worlds show up here once you create them in the game.",
});

// Content folders shown as tabs: the tab's label, the catalogue type that fills it and the
// files an upload accepts (worlds have neither). Plugins are a server's, never an instance's.
export const CONTENT_KINDS = {
  mods: ["Моды", "mod", ".jar"],
  resourcepacks: ["Ресурспаки", "resourcepack", ".zip"],
  shaderpacks: ["Шейдеры", "shader", ".zip"],
  saves: ["Миры", null, null],
  plugins: ["Плагины", "plugin", ".jar"],
};

// Where an instance's content folders are listed, changed, filled and opened.
const instanceFolders = (inst) => {
  const base = `/api/instances/${encodeURIComponent(inst.id)}`;
  return {
    list: (kind) => `${base}/content?kind=${kind}`,
    change: (action) => `${base}/content/${action}`,
    upload: (kind) => `${base}/upload?kind=${kind}`,
    open: (kind) => `${base}/open?kind=${kind}`,
    target: "instance:" + inst.id,
  };
};

// One content folder of an instance or a server (`at` says where its routes are): its files
// with a switch and a bin, and the actions of the folder. Returns the view and a function
// that lists the folder again.
export function contentTab(at, kind) {
  const [, type, accept] = CONTENT_KINDS[kind];
  const list = h("div", { class: "mini-list content-list" });
  const load = async () => {
    try {
      const files = await api("GET", at.list(kind));
      clear(list, files.length ? files.map(row) : h("p", { class: "muted" }, kind === "saves" ? "Миры появятся здесь, когда вы создадите их в игре." : "Здесь пока пусто."));
    } catch (e) { clear(list, h("p", { class: "note error-text" }, e.message)); }
  };
  const change = (action, f) => api("POST", at.change(action), { kind, file: f.file });
  const row = (f) => {
    const shown = f.title || (f.isDir ? f.name : f.name.replace(/\.(jar|zip)$/i, ""));
    const onOff = kind === "saves" ? null : h("label", { class: "switch" },
      h("input", { type: "checkbox", checked: f.enabled, "aria-label": "Включён", onchange: (e) =>
        act(e.currentTarget, "Не получилось переключить", () => change("toggle", f)).finally(load) }), h("i"));
    return h("div", { class: "mini-row content-row" + (f.enabled ? "" : " off"), "data-file": f.file },
      f.icon ? h("img", { class: "mini-icon", src: f.icon, alt: "", loading: "lazy" }) : h("span", { class: "mini-icon" }, icon(f.isDir ? "folder" : "chest")),
      h("span", { class: "grow" }, h("b", null, raw(shown)),
        h("small", { class: "muted" }, f.title ? raw(f.name + (f.isDir ? "" : " · ")) : null, f.isDir ? null : fmtSize(f.size))),
      onOff,
      h("button", { class: "icon-btn", "aria-label": "Удалить", title: "Удалить", onclick: async (e) => {
        const btn = e.currentTarget;
        if (!(await confirmBox(kind === "saves" ? "Удалить мир?" : "Удалить файл?", tr("«%s» будет удалён с компьютера.").replace("%s", shown), "Удалить", true))) return;
        act(btn, "Не получилось удалить", async () => { await change("delete", f); toast("Удалено"); await load(); });
      } }, icon("trash")));
  };
  const upload = (btn) => pickFiles(accept, true, (files) => act(btn, "Не получилось загрузить", async () => {
    await uploadFiles(at.upload(kind), files);
    toast("Загружено");
    await load();
  }));
  load();
  const view = h("div", { class: "stack" },
    h("div", { class: "row" },
      type ? h("a", { class: "btn accent", href: `#/catalog?type=${type}&target=${encodeURIComponent(at.target)}` }, icon("search"), "Найти в каталоге") : null,
      accept ? h("button", { class: "btn", onclick: (e) => upload(e.currentTarget) }, icon("upload"), "Загрузить файл") : null,
      h("button", { class: "btn", onclick: (e) => act(e.currentTarget, "Не получилось открыть папку", () => api("POST", at.open(kind))) }, icon("folder"), "Открыть папку")),
    list);
  return { view, load };
}

// A console of log lines fetched from `url` with ?since=; a `next` that goes backwards means a
// new run, so the view starts over.
export function consoleView(url, tab) {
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

// Mods and their check only for modded instances; the content tabs come before the log and the
// settings.
const instanceTabs = (inst) => {
  const tabs = Object.entries(CONTENT_KINDS).filter(([kind]) => kind !== "plugins" && (kind !== "mods" || modded(inst))).map(([kind, [label]]) => [kind, label]);
  if (modded(inst)) tabs.splice(1, 0, ["check", "Проверка"]);
  return [...tabs, ["log", "Журнал"], ["settings", "Настройки"]];
};

export async function instance(ctx) {
  let inst = await api("GET", "/api/instances/" + encodeURIComponent(ctx.arg));
  const tabs = instanceTabs(inst);
  let tab = tabs.some(([id]) => id === ctx.query.get("tab")) ? ctx.query.get("tab") : tabs[0][0];
  let content = null;  // the content tab shown, if any
  const body = h("div", { class: "tab-body" });
  const actions = h("div", { class: "head-actions" });
  // A task that ends may have installed content or changed the instance.
  const live = liveInstances(async () => {
    if (content) content.load();
    try { Object.assign(inst, await api("GET", "/api/instances/" + encodeURIComponent(inst.id))); } catch { /* deleted meanwhile */ }
  });
  live.bind(inst, actions, (s) => instanceButton(inst, s, null));
  const show = (id) => {
    tab = id;
    runCleanups(true);
    history.replaceState(null, "", `#/instance/${encodeURIComponent(inst.id)}?tab=${id}`);
    bar.querySelectorAll(".tab").forEach((b) => b.classList.toggle("on", b.dataset.tab === id));
    content = CONTENT_KINDS[id] ? contentTab(instanceFolders(inst), id) : null;
    clear(body, content ? content.view : id === "log" ? consoleView(`/api/instances/${inst.id}/log`, true)
      : id === "check" ? checkTab(inst) : instanceSettings(inst));
  };
  const bar = h("div", { class: "tabs", role: "tablist" }, tabs.map(([id, label]) => h("button", { class: "tab", role: "tab", "data-tab": id, onclick: () => show(id) }, label)));
  const page = h("div", { class: "page instance" },
    h("a", { class: "back", href: "#/play" }, icon("back"), "Все сборки"),
    h("div", { class: "page-head" }, instanceBadge(inst, "big"), h("div", { class: "grow" }, h("h1", null, raw(inst.name)), h("p", { class: "muted" }, instanceSub(inst))), actions),
    bar, body);
  live.update(S.state);
  show(tab);
  return page;
}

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
