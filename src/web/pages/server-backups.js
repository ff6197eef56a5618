// The server page's world backups (a section of the worlds tab: the list, making a backup,
// restoring one after a confirmation, deleting) and the crash-restart switch of its manage tab.
// Routes: GET /api/servers/{id}/backups, POST /api/servers/{id}/backups,
// POST /api/servers/{id}/backups/{name}/restore, DELETE /api/servers/{id}/backups/{name},
// PATCH /api/servers/{id} {autoRestart}.
import { addTexts, getLang, tr } from "../i18n.js";
import { card, clear, fmtSize, h, icon, raw, toggle } from "../core/dom.js";
import { act, api, confirmBox, errorBox, toast, watchTask } from "../core/shell.js";

addTexts({
  "Копии мира": "World backups",
  "Сделать копию": "Make a backup",
  "Вернуть": "Restore",
  "Копий пока нет.": "No backups yet.",
  "Копия делается сама перед обновлением сервера. Хранятся последние %s, старые удаляются.": "A backup is also made before every server update. The last %s are kept, older ones are removed.",
  "Вернуть мир из копии?": "Restore the world from the backup?",
  "Мир заменится копией от %s. Нынешний мир сначала сохранится в отдельную копию.": "The world is replaced by the backup from %s. The current world is saved as a backup first.",
  "Вернуть можно только при остановленном сервере.": "A backup can be restored only while the server is stopped.",
  "Удалить копию?": "Delete the backup?",
  "Копия от %s будет удалена.": "The backup from %s will be deleted.",
  "Копия сделана": "Backup made",
  "Копия не сделана": "The backup failed",
  "Мир возвращён из копии": "World restored from the backup",
  "Мир не возвращён": "The world was not restored",
  "Копия удалена": "Backup deleted",
  "Перезапуск после сбоя": "Restart after a crash",
  "Перезапускать сервер, если он упал": "Restart the server when it crashes",
  "Сервер запустится снова через 10 с, потом через 30 с и 90 с. Если он упадёт три раза за 10 минут, лаунчер оставит его выключенным.": "The server starts again after 10 s, then after 30 s and 90 s. If it crashes three times within 10 minutes, the launcher leaves it down.",
  "Перезапусков подряд: %s": "Restarts in a row: %s",
});

const when = (iso) => new Date(iso).toLocaleString(getLang() === "en" ? "en-GB" : "ru-RU", { dateStyle: "medium", timeStyle: "medium" });

export function serverBackups(s, base) {
  const wrap = h("div", { class: "stack" });
  const running = () => ["starting", "running", "stopping"].includes(s.status);
  const load = () => api("GET", `${base}/backups`).then((list) => clear(wrap, view(list)))
    .catch((e) => clear(wrap, h("p", { class: "note error-text" }, e.message)));
  const make = (btn) => act(btn, "Копия не сделана", async () => {
    const r = await api("POST", `${base}/backups`);
    watchTask(r.taskId, { onDone: () => { toast("Копия сделана"); load(); }, onError: (t) => errorBox("Копия не сделана", t.error) });
  });
  const restore = async (btn, b) => {
    if (!(await confirmBox("Вернуть мир из копии?", tr("Мир заменится копией от %s. Нынешний мир сначала сохранится в отдельную копию.").replace("%s", when(b.created)), "Вернуть", true))) return;
    act(btn, "Мир не возвращён", async () => {
      const r = await api("POST", `${base}/backups/${encodeURIComponent(b.name)}/restore`);
      watchTask(r.taskId, { onDone: () => { toast("Мир возвращён из копии"); load(); }, onError: (t) => errorBox("Мир не возвращён", t.error) });
    });
  };
  const remove = async (btn, b) => {
    if (!(await confirmBox("Удалить копию?", tr("Копия от %s будет удалена.").replace("%s", when(b.created)), "Удалить", true))) return;
    act(btn, "Не получилось удалить", async () => { await api("DELETE", `${base}/backups/${encodeURIComponent(b.name)}`); toast("Копия удалена"); await load(); });
  };
  function view(list) {
    return card({ class: "backups" },
      h("div", { class: "row" }, h("h3", { class: "grow" }, "Копии мира"),
        h("button", { class: "btn", onclick: (e) => make(e.currentTarget) }, icon("plus"), "Сделать копию")),
      h("p", { class: "muted" }, tr("Копия делается сама перед обновлением сервера. Хранятся последние %s, старые удаляются.").replace("%s", s.keepBackups || 10)),
      running() ? h("p", { class: "note" }, "Вернуть можно только при остановленном сервере.") : null,
      list.length ? h("ul", { class: "player-list" }, list.map((b) => h("li", { class: "row", "data-backup": b.name },
        h("span", { class: "grow player" }, raw(when(b.created))), h("span", { class: "muted" }, fmtSize(b.size)),
        h("button", { class: "btn small", disabled: running(), onclick: (e) => restore(e.currentTarget, b) }, icon("refresh"), "Вернуть"),
        h("button", { class: "btn small danger", "aria-label": "Удалить", onclick: (e) => remove(e.currentTarget, b) }, icon("trash")))))
        : h("p", { class: "muted" }, "Копий пока нет."));
  }
  load();
  return wrap;
}

export function autoRestartCard(s, base) {
  const note = h("p", { class: "note" });
  const show = (v) => clear(note, v.restartNote || (v.restarts ? tr("Перезапусков подряд: %s").replace("%s", v.restarts) : null));
  show(s);
  return card(null, h("h3", null, "Перезапуск после сбоя"),
    h("p", { class: "muted" }, "Сервер запустится снова через 10 с, потом через 30 с и 90 с. Если он упадёт три раза за 10 минут, лаунчер оставит его выключенным."),
    toggle("Перезапускать сервер, если он упал", !!s.autoRestart, (on, input) => act(null, "Не получилось", async () => {
      try { show(await api("PATCH", base, { autoRestart: on })); } catch (e) { input.checked = !on; throw e; }
    })),
    note);
}
