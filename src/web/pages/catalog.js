// The catalogue page ("#/catalog", query keys "type" and "target"): Modrinth searched by content
// type and sort, the target the content goes to with its compatibility filter, paging with
// "Показать ещё", the versions dialog, and installing. It owns installing from the catalogue:
// the home page's popular card installs through installContent too.
// Routes: GET /api/instances, GET /api/servers, GET /api/content/search,
// GET /api/instances/{id}/content (the worlds a datapack may go to), POST /api/content/install.
import { addTexts, tr } from "../i18n.js";
import { clear, debounce, fmtCount, h, icon, pageHead, plural, raw } from "../core/dom.js";
import { act, api, errorBox, poll, S, stale, toast, watchTask } from "../core/shell.js";
import { LOADERS, modded } from "./play.js";

addTexts({
  "Сборки": "Modpacks",
  "Датапаки": "Data packs",
  "По релевантности": "By relevance",
  "По скачиваниям": "By downloads",
  "Недавно обновлённые": "Recently updated",
  "Новые": "Newest",
  "Поиск в каталоге": "Search the catalog",
  "Сортировка": "Sort",
  "Куда ставить": "Install to",
  "Только совместимое с ": "Only compatible with ",
  "Нет серверов Paper/Purpur — создайте в разделе «Серверы»": "No Paper/Purpur servers — create one on the “Servers” page",
  "Нет сборок с модами — создайте сборку с Fabric, Forge, NeoForge или Quilt": "No modded instances — create an instance with Fabric, Forge, NeoForge or Quilt",
  "Нет сборок — создайте сборку на главной": "No instances — create one on the home page",
  "Найдено: ": "Found: ",
  "Ничего не нашлось. Попробуйте другие слова или снимите фильтр совместимости.": "Nothing found. Try other words or untick the compatibility filter.",
  "Показать ещё": "Show more",
  "Версии": "Versions",
  "Установить": "Install",
  "Не получилось поставить": "Couldn't install",
  "Ставлю «%s»": "Installing “%s”",
  "«%s» установлен": "“%s” is installed",
  "Нет миров": "No worlds",
});

export const CATALOG_TYPES = [["mod", "Моды"], ["modpack", "Сборки"], ["resourcepack", "Ресурспаки"], ["shader", "Шейдеры"], ["datapack", "Датапаки"], ["plugin", "Плагины"]];
const SORTS = [["relevance", "По релевантности"], ["downloads", "По скачиваниям"], ["updated", "Недавно обновлённые"], ["newest", "Новые"]];
const MOD_SERVERS = ["fabric", "forge", "neoforge"];
const PLUGIN_SERVERS = ["paper", "purpur", "crossplay"];

const loaderTitle = (id) => (LOADERS.find(([l]) => l === (id || "vanilla")) || [null, id])[1];

// Where content of `type` may go, as {key, kind, id, label, version, loader}; a server's type
// stands for its loader.
function targetsFor(type, instances, servers) {
  const inst = (i) => ({ key: "instance:" + i.id, kind: "instance", id: i.id, label: i.name, sub: `${i.mcVersion} ${tr(loaderTitle(i.loader))}`, version: i.mcVersion, loader: i.loader });
  const srv = (s) => ({ key: "server:" + s.id, kind: "server", id: s.id, label: s.name, sub: `${s.mcVersion || ""} ${s.typeTitle || s.type}`, version: s.mcVersion, loader: s.type });
  switch (type) {
    case "modpack": return [{ key: "new", kind: "new", id: "", label: tr("Новая сборка") }];
    case "mod": return [...instances.filter(modded).map(inst), ...servers.filter((s) => MOD_SERVERS.includes(s.type)).map(srv)];
    case "plugin": return servers.filter((s) => PLUGIN_SERVERS.includes(s.type)).map(srv);
    case "datapack": return [...instances.map(inst), ...servers.map(srv)];
    default: return instances.map(inst);
  }
}

const NO_TARGET = {
  plugin: "Нет серверов Paper/Purpur — создайте в разделе «Серверы»",
  mod: "Нет сборок с модами — создайте сборку с Fabric, Forge, NeoForge или Quilt",
};

// The compatibility keys of the search and version routes for content of `type` going to `target`.
export function compatFilters(type, target) {
  if (!target || target.kind === "new" || type === "modpack") return {};
  const f = { version: target.version || "" };
  if (type === "mod" || type === "plugin") f.loader = target.loader || "";
  if (type === "mod" && target.kind === "server") f.server = "1";
  return f;
}

export async function catalog(ctx) {
  const [instances, servers] = await Promise.all([
    api("GET", "/api/instances"),
    // Until servers are built their list comes from the state.
    api("GET", "/api/servers").catch(() => (S.state && S.state.servers) || []),
  ]);
  let type = CATALOG_TYPES.some(([t]) => t === ctx.query.get("type")) ? ctx.query.get("type") : "mod";
  let sort = "relevance";
  let wantedTarget = ctx.query.get("target") || "";
  let targets = [], target = null;
  let hits = [], total = 0, searchSeq = 0;

  const box = h("input", { type: "search", placeholder: "Поиск в каталоге", "aria-label": "Поиск в каталоге" });
  const sortSel = h("select", { "aria-label": "Сортировка", onchange: () => { sort = sortSel.value; search(); } }, SORTS.map(([v, label]) => h("option", { value: v }, label)));
  const targetSel = h("select", { "aria-label": "Куда ставить", onchange: () => { pickTarget(targetSel.value); search(); } });
  const compat = h("input", { type: "checkbox", checked: true, onchange: () => search() });
  const compatLabel = h("span");
  const compatRow = h("label", { class: "check compat" }, compat, compatLabel);
  const hint = h("p", { class: "note warn", hidden: true });
  const found = h("p", { class: "muted found" });
  const list = h("div", { class: "hits" });
  const more = h("button", { class: "btn", hidden: true, onclick: () => search(true) }, "Показать ещё");

  // The address keeps the type and target, so a reload or a link opens the same view.
  const remember = () => history.replaceState(null, "", `#/catalog?type=${type}${target ? "&target=" + encodeURIComponent(target.key) : ""}`);

  function pickTarget(key) {
    target = targets.find((t) => t.key === key) || targets[0] || null;
    wantedTarget = target ? target.key : wantedTarget;
    targetSel.value = target ? target.key : "";
    const compatible = target && target.kind !== "new";
    compatRow.hidden = !compatible;
    clear(compatLabel, "Только совместимое с ", compatible ? raw(target.label) : null);
    remember();
  }

  function setType(t) {
    type = t;
    targets = targetsFor(type, instances, servers);
    clear(targetSel, targets.map((x) => h("option", { value: x.key }, raw(x.sub ? `${x.label} · ${x.sub}` : x.label))));
    targetSel.disabled = targets.length <= 1;
    targetSel.hidden = !targets.length;
    hint.hidden = targets.length > 0;
    clear(hint, NO_TARGET[type] || "Нет сборок — создайте сборку на главной");
    pickTarget(wantedTarget);
  }

  async function search(append) {
    const seq = ++searchSeq;
    const q = new URLSearchParams({ source: "modrinth", type, q: box.value.trim(), sort, offset: String(append ? hits.length : 0) });
    if (compat.checked) for (const [k, v] of Object.entries(compatFilters(type, target))) q.set(k, v);
    more.disabled = true;
    if (!append) list.classList.add("dim");
    try {
      const r = await api("GET", "/api/content/search?" + q);
      if (seq !== searchSeq || stale(ctx)) return;
      hits = append ? hits.concat(r.hits || []) : r.hits || [];
      total = r.total || 0;
      clear(list, hits.length ? hits.map(hitCard) : h("p", { class: "muted" }, "Ничего не нашлось. Попробуйте другие слова или снимите фильтр совместимости."));
      clear(found, hits.length ? ["Найдено: ", fmtCount(total)] : null);
    } catch (e) {
      if (seq !== searchSeq || stale(ctx)) return;
      hits = [];
      total = 0;
      clear(list, h("p", { class: "note error-text" }, e.message));
      clear(found);
    } finally {
      if (seq === searchSeq) {
        list.classList.remove("dim");
        more.disabled = false;
        more.hidden = hits.length >= total;
      }
    }
  }

  const hitCard = (p) => h("div", { class: "hit", "data-project": p.id },
    p.icon ? h("img", { class: "hit-icon", src: p.icon, alt: "", loading: "lazy" }) : h("span", { class: "hit-icon" }, icon("chest")),
    h("div", { class: "hit-text" },
      h("b", null, raw(p.title)),
      h("small", { class: "muted" }, p.author ? raw(p.author + " · ") : null, fmtCount(p.downloads), " ", plural(p.downloads, "скачивание", "скачивания", "скачиваний")),
      h("p", null, raw(p.description))),
    h("div", { class: "hit-actions" },
      h("button", { class: "btn small", onclick: () => openVersions(p) }, "Версии"),
      h("button", { class: "btn small accent", disabled: !target, onclick: (e) => installContent(e.currentTarget, p, target) }, icon("plus"), "Установить")));

  const openVersions = (p) => import("../dialogs/versions.js").then((m) =>
    m.versionsDialog(p, compat.checked ? compatFilters(type, target) : {}, target ? (btn, versionId) => installContent(btn, p, target, versionId) : null));

  const typeBar = h("div", { class: "segmented type-bar" });
  const drawTypes = () => clear(typeBar, CATALOG_TYPES.map(([t, label]) => h("button", { type: "button", class: "seg" + (t === type ? " on" : ""), "data-value": t,
    onclick: () => { setType(t); drawTypes(); search(); } }, label)));
  drawTypes();
  const typed = debounce(350, () => search());
  box.addEventListener("input", typed);

  setType(type);
  search();
  return h("div", { class: "page catalog" },
    pageHead("Каталог"),
    typeBar,
    h("div", { class: "catalog-bar" }, box, sortSel, targetSel),
    compatRow, hint, found, list,
    h("div", { class: "row more" }, more));
}

// The worlds of an instance a datapack may go to: none is an error, one is taken without asking,
// several ask. Null when the user closed the choice.
async function chooseWorld(instanceId) {
  const saves = await api("GET", `/api/instances/${encodeURIComponent(instanceId)}/content?kind=saves`);
  const worlds = saves.filter((f) => f.isDir && f.enabled).map((f) => f.name);
  if (!worlds.length) throw new Error("Нет миров");
  if (worlds.length === 1) return worlds[0];
  const { worldDialog } = await import("../dialogs/world.js");
  return worldDialog(worlds);
}

// Installs project `hit` (a search hit) into `target` ({kind, id}; kind "new" for modpacks),
// version `versionId` or, when empty, the one the launcher picks. The task shows in the dock.
export function installContent(btn, hit, target, versionId = "") {
  return act(btn, "Не получилось поставить", async () => {
    let world = "";
    if (hit.type === "datapack" && target.kind === "instance") {
      world = await chooseWorld(target.id);
      if (world === null) return;
    }
    const r = await api("POST", "/api/content/install", {
      source: hit.source || "modrinth", projectId: hit.id, versionId, type: hit.type, title: hit.title, icon: hit.icon || "",
      target: { kind: target.kind, id: target.id || "", world },
    });
    toast(tr("Ставлю «%s»").replace("%s", hit.title));
    watchTask(r.taskId, {
      onDone: () => toast(tr("«%s» установлен").replace("%s", hit.title)),
      onError: (t) => errorBox("Установка не удалась", t.error),
    });
    poll();
  });
}
