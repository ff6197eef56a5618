// The instance page's "Проверка" tab: a dry-run check of the mods with its report, the last
// applied fix in a collapsible panel, and "Исправить автоматически", which runs the fixer as a
// task and shows what it did. The report view also serves the merge dialog.
// "Игра вылетает? Найти виноватый мод" opens the crash dialog (dialogs/crash.js).
// Routes: GET /api/instances/{id}/check, GET /api/instances/{id}/report, POST /api/instances/{id}/fix.
import { addTexts, getLang, tr } from "../i18n.js";
import { card, clear, fmtDate, h, icon, raw } from "../core/dom.js";
import { act, api, errorBox, modal, watchTask } from "../core/shell.js";

addTexts({
  "Проверка": "Check",
  "Проверяю моды…": "Checking the mods…",
  "Не получилось проверить": "Couldn't check",
  "Конфликтов не найдено.": "No conflicts found.",
  "Модов в папке: %s": "Mods in the folder: %s",
  "Исправлено: %s. Осталось ошибок: %s": "Fixed: %s. Errors left: %s",
  "Найдено: %s. Нажмите «Исправить автоматически» — лаунчер всё поправит сам.": "Found: %s. Press “Fix automatically” and the launcher will set it right by itself.",
  "Из сборок": "From instances",
  "Что сделано": "What was done",
  "Что будет сделано": "What will be done",
  "Осталось": "Left to do",
  "Ошибка": "Error",
  "Внимание": "Warning",
  "Скачан": "Downloaded",
  "Обновлён": "Updated",
  "Подобрана версия": "Version found",
  "Загрузчик": "Loader",
  "Будет сделано": "Planned",
  "Исправить автоматически": "Fix automatically",
  "Проверить снова": "Check again",
  "Игра вылетает? Найти виноватый мод": "Game crashes? Find the mod to blame",
  "Не получилось исправить": "Couldn't fix",
  "Исправить не получилось": "Fixing failed",
  "Моды исправлены": "Mods fixed",
  "Последнее исправление": "Last fix",
  "Лаунчер ищет моды не для этой версии или загрузчика, дубликаты, несовместимые моды и недостающие зависимости. Проверка ничего не меняет.":
    "The launcher looks for mods made for another version or loader, duplicates, incompatible mods and missing dependencies. Checking changes nothing.",
});

// Labels of the fix actions. "Выключен" already names a stopped server, so a disabled mod's
// English label is given here.
const ACTION_LABELS = { disabled: "Выключен", installed: "Скачан", updated: "Обновлён", ported: "Подобрана версия", loader: "Загрузчик", planned: "Будет сделано" };
const actionLabel = (kind) => kind === "disabled" && getLang() === "en" ? raw("Disabled") : ACTION_LABELS[kind] || raw(kind);

// One report: "no conflicts" with the mod count, or the summary, the merged instances, the
// actions in their order and the problems, errors first.
export function reportView(rep) {
  const actions = rep.actions || [], problems = rep.problems || [];
  if (!actions.length && !problems.length)
    return h("div", { class: "report" }, h("p", null, "Конфликтов не найдено."), h("p", { class: "muted" }, raw(tr("Модов в папке: %s").replace("%s", rep.mods || 0))));
  const errors = problems.filter((p) => p.severity === "error");
  const summary = rep.applied
    ? tr("Исправлено: %s. Осталось ошибок: %s").replace("%s", actions.length).replace("%s", errors.length)
    : tr("Найдено: %s. Нажмите «Исправить автоматически» — лаунчер всё поправит сам.").replace("%s", actions.length + problems.length);
  const ordered = [...errors, ...problems.filter((p) => p.severity !== "error")];
  return h("div", { class: "report stack" },
    h("p", { class: "report-summary" }, raw(summary)),
    (rep.sources || []).length ? h("div", { class: "row" }, h("span", { class: "muted" }, "Из сборок"), rep.sources.map((s) => h("span", { class: "chip" }, raw(s)))) : null,
    actions.length ? h("div", { class: "mini-list report-actions" },
      h("h4", null, rep.applied ? "Что сделано" : "Что будет сделано"),
      actions.map((a) => h("div", { class: "mini-row report-action", "data-kind": a.kind },
        h("span", { class: "chip" + (a.kind === "planned" ? "" : " accent") }, actionLabel(a.kind)),
        h("span", { class: "grow" }, h("b", null, raw(a.mod)), " ", h("small", { class: "muted" }, raw(tr(a.detail))))))) : null,
    ordered.length ? h("div", { class: "mini-list report-problems" },
      h("h4", null, "Осталось"),
      ordered.map((p) => h("div", { class: "mini-row report-problem " + p.severity },
        h("span", { class: "chip" + (p.severity === "error" ? " alpha" : " beta") }, p.severity === "error" ? "Ошибка" : "Внимание"),
        h("span", { class: "grow" }, p.mod ? h("b", null, raw(p.mod)) : null, " ", raw(tr(p.detail)))))) : null);
}

// `more`: buttons shown before "OK" (the merge dialog's way to the new instance).
export function reportDialog(title, rep, more = []) {
  const m = modal({ title, wide: true, body: rep ? reportView(rep) : h("p", null, "Конфликтов не найдено."),
    actions: [...more, h("button", { class: "btn accent", onclick: () => m.close() }, "OK")] });
  return m;
}

// The tab: the check runs each time it is shown, and again after a fix.
export function checkTab(inst) {
  const base = `/api/instances/${encodeURIComponent(inst.id)}`;
  const current = h("div", { class: "check-report" });
  const last = h("div", { class: "check-last" });
  const load = async () => {
    clear(current, h("p", { class: "muted" }, h("span", { class: "spinner" }), " ", "Проверяю моды…"));
    try { clear(current, reportView(await api("GET", base + "/check"))); }
    catch (e) { clear(current, h("p", { class: "note error-text" }, raw(tr("Не получилось проверить") + ": " + tr(e.message)))); }
    try {
      const rep = await api("GET", base + "/report");
      clear(last, rep && rep.created ? h("details", { class: "card" },
        h("summary", null, "Последнее исправление", " ", h("small", { class: "muted" }, raw(fmtDate(rep.created * 1000)))), reportView(rep)) : null);
    } catch { clear(last); }
  };
  const fix = h("button", { class: "btn accent", onclick: () => act(fix, "Не получилось исправить", async () => {
    const r = await api("POST", base + "/fix");
    watchTask(r.taskId, {
      onDone: (t) => { reportDialog("Моды исправлены", t.result && t.result.report); load(); },
      onError: (t) => errorBox("Исправить не получилось", t.error),
    });
  }) }, icon("refresh"), "Исправить автоматически");
  load();
  return h("div", { class: "stack" },
    card(null, h("p", { class: "muted" }, "Лаунчер ищет моды не для этой версии или загрузчика, дубликаты, несовместимые моды и недостающие зависимости. Проверка ничего не меняет."),
      h("div", { class: "row" }, fix, h("button", { class: "btn", onclick: load }, "Проверить снова"),
        h("button", { class: "btn", onclick: () => import("../dialogs/crash.js").then((m) => m.crashDialog(inst, load)) }, "Игра вылетает? Найти виноватый мод")),
      current),
    last);
}
