// The new-instance dialog: name, game version (snapshots on request), mod loader and the
// loader's version, the recommended one picked.
// Routes: GET /api/versions, GET /api/loaders, POST /api/instances.
import { addTexts, tr } from "../i18n.js";
import { clear, debounce, field, h, raw, segmented } from "../core/dom.js";
import { act, api, errorBox, modal, parseHash, route, toast, watchTask } from "../core/shell.js";
import { LOADERS } from "../pages/play.js";

addTexts({
  "снапшот": "snapshot",
  " (бета)": " (beta)",
  "рекомендуемая": "recommended",
  "новейшая": "latest",
  "Сборка «%s» устанавливается": "Instance “%s” is being installed",
  "Не удалось загрузить список версий": "Couldn't load the version list",
  "Версия загрузчика": "Loader version",
  "Загрузчик модов": "Mod loader",
  "Например: Выживание с друзьями": "For example: Survival with friends",
  "%s не поддерживает Minecraft %v": "%s doesn't support Minecraft %v",
  "Можно оставить пустым — назовём по версии": "Can be left empty — we'll name it after the version",
  "Показать снапшоты, бета- и альфа-версии": "Show snapshots, betas and alphas",
  "Не получилось создать сборку": "Couldn't create the instance",
});

const VERSION_TYPES = { snapshot: "снапшот", old_beta: "бета", old_alpha: "альфа" };

export async function newInstanceDialog() {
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
