// The crash dialog: the suspects the launcher found in the logs of an instance's last crash,
// each with a box (a mod only mentioned in an error starts unticked, since the error may be
// another mod's) and what would be done with it; "Исправить выбранное" runs the crash repair
// and shows its report. With no suspects it explains that and offers the ordinary fixer.
// Routes: GET /api/instances/{id}/crash, POST /api/instances/{id}/crash-fix, POST /api/instances/{id}/fix.
import { addTexts, tr } from "../i18n.js";
import { clear, h, raw } from "../core/dom.js";
import { act, api, errorBox, modal, watchTask } from "../core/shell.js";
import { reportDialog } from "../pages/instance-check.js";

addTexts({
  "Почему вылетает игра": "Why the game crashes",
  "Ищу причину в журналах игры…": "Looking for the cause in the game's logs…",
  "Не получилось прочитать журналы": "Couldn't read the logs",
  "Отметьте, что сделать. Моды, которые только упоминаются в ошибке, не отмечены: виноват может быть другой мод.":
    "Tick what to do. Mods that are only mentioned in an error are not ticked: another mod may be to blame.",
  "В журналах игры не нашлось виноватого мода. Лаунчер может проверить все моды и исправить то, что найдёт.":
    "The game's logs name no mod to blame. The launcher can check every mod and fix what it finds.",
  "Скачать": "Download",
  "Исправить выбранное": "Fix the selected",
  "Проверить и исправить моды": "Check and fix the mods",
  "Вылет исправлен": "Crash fixed",
  "загрузчик просит убрать этот мод": "the loader asks to remove this mod",
  "несовместим с другим модом": "incompatible with another mod",
  "его требует другой мод": "another mod needs it",
  "мод сломался при загрузке (ошибка mixin)": "the mod broke while loading (mixin error)",
  "упоминается в ошибке": "mentioned in an error",
  "не загрузился": "failed to load",
  "игра указала его в отчёте о вылете": "the game named it in the crash report",
  "ошибка загрузки этого файла": "this file failed to load",
  "мод для другой версии Minecraft": "made for another Minecraft version",
});

// The one reason that does not start ticked: a mod named in passing in an error line.
const MENTIONED = "упоминается в ошибке";

// Starts a repair task and shows its report when it ends; `then` follows a finished repair.
// True once the task is started.
function runRepair(btn, start, title, then) {
  return act(btn, "Не получилось исправить", async () => {
    const r = await start();
    watchTask(r.taskId, {
      onDone: (t) => { reportDialog(title, t.result && t.result.report); if (then) then(); },
      onError: (t) => errorBox("Исправить не получилось", t.error),
    });
    return true;
  });
}

// `then` runs after a repair has finished (the check tab reloads its report).
export function crashDialog(inst, then) {
  const base = `/api/instances/${encodeURIComponent(inst.id)}`;
  const body = h("div", { class: "crash stack" }, h("p", { class: "muted" }, h("span", { class: "spinner" }), " ", "Ищу причину в журналах игры…"));
  const close = h("button", { class: "btn", onclick: () => m.close() }, "Отмена");
  const m = modal({ title: "Почему вылетает игра", wide: true, body, actions: [close] });
  const actions = m.box.querySelector(".modal-actions");
  api("GET", base + "/crash").then((suspects) => {
    if (!suspects.length) {
      const fix = h("button", { class: "btn accent", onclick: () => runRepair(fix, () => api("POST", base + "/fix"), "Моды исправлены", then).then((ok) => ok && m.close()) },
        "Проверить и исправить моды");
      clear(body, h("p", null, "В журналах игры не нашлось виноватого мода. Лаунчер может проверить все моды и исправить то, что найдёт."));
      clear(actions, close, fix);
      return;
    }
    const rows = suspects.map((s) => {
      const box = h("input", { type: "checkbox", checked: s.reason !== MENTIONED });
      const row = h("label", { class: "check crash-suspect", "data-action": s.action },
        box,
        h("span", { class: "grow" }, h("b", null, raw(s.title)), " ", s.file && s.file !== s.title ? h("small", { class: "muted" }, raw(s.file)) : null,
          h("br"), h("small", { class: "muted" }, raw(tr(s.reason)))),
        h("span", { class: "chip" + (s.action === "install" ? " accent" : "") }, s.action === "install" ? "Скачать" : "Выключить"));
      return { s, box, row };
    });
    const fix = h("button", { class: "btn accent", onclick: () => {
      const ticked = rows.filter((r) => r.box.checked).map((r) => r.s);
      const choice = {
        disable: ticked.filter((s) => s.action === "disable").map((s) => s.file),
        install: ticked.filter((s) => s.action === "install").map((s) => s.id),
      };
      runRepair(fix, () => api("POST", base + "/crash-fix", choice), "Вылет исправлен", then).then((ok) => ok && m.close());
    } }, "Исправить выбранное");
    clear(body, h("p", { class: "muted" }, "Отметьте, что сделать. Моды, которые только упоминаются в ошибке, не отмечены: виноват может быть другой мод."),
      h("div", { class: "checks" }, rows.map((r) => r.row)));
    clear(actions, close, fix);
  }).catch((e) => {
    clear(body, h("p", { class: "note error-text" }, raw(tr("Не получилось прочитать журналы") + ": " + tr(e.message))));
    clear(actions, close);
  });
}
