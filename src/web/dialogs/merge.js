// Merging instances: a modded base, the instances whose mods join it, the new name, and a
// warning about other versions or loaders; the merge report when it is done.
// Routes: POST /api/instances/merge.
import { addTexts, tr } from "../i18n.js";
import { clear, field, h, raw } from "../core/dom.js";
import { act, api, errorBox, modal, route, watchTask } from "../core/shell.js";
import { reportDialog } from "../pages/instance-check.js";
import { instanceSub, modded } from "../pages/play.js";

addTexts({
  "Основа": "Base",
  "Добавить моды из": "Add mods from",
  "Другая версия или загрузчик: ": "Different version or loader: ",
  "Объединить": "Merge",
  "Не получилось объединить": "Couldn't merge",
  "Объединить не получилось": "Merge failed",
  "Сборки объединены": "Instances merged",
  "Открыть сборку": "Open the instance",
});

// The merge's report, with the way to the new instance.
function mergedDialog(result) {
  const open = h("button", { class: "btn", onclick: () => { done.close(); location.hash = "#/instance/" + encodeURIComponent(result.instance); } }, "Открыть сборку");
  const done = reportDialog("Сборки объединены", result.report, result.instance ? [open] : []);
}

export function mergeDialog(list) {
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
    watchTask(r.taskId, { onDone: (t) => { mergedDialog(t.result || {}); route(); }, onError: (t) => errorBox("Объединить не получилось", t.error) });
  }) }, "Объединить");
  const m = modal({ title: "Объединить сборки", body: h("div", { class: "form" }, field("Основа", baseSel), h("div", { class: "field" }, h("span", null, "Добавить моды из"), others), field("Название", name), warn),
    actions: [h("button", { class: "btn", onclick: () => m.close() }, "Отмена"), go] });
  fillOthers();
}
