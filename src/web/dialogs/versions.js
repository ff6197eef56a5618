// The versions of a catalogue project: the first 60 the catalogue lists for the page's
// compatibility filter, each with its channel, newest game versions, loaders and date, and a
// button that installs it, or "Вручную" (its web page) when the author allows no downloads
// through launchers.
// Routes: GET /api/content/versions; installing goes through the catalogue page.
import { addTexts, tr } from "../i18n.js";
import { clear, fmtDate, h, icon, raw } from "../core/dom.js";
import { api, modal, openLink } from "../core/shell.js";

addTexts({
  "Версии «%s»": "Versions of “%s”",
  "Нет версий для выбранной цели.": "No versions for the chosen target.",
  "Вручную": "Manually",
  "Автор разрешил скачивать этот файл только с его страницы": "The author allows downloading this file only from its page",
});

const CHANNELS = { beta: "бета", alpha: "альфа" };

// `filters`: the compatibility keys of the search (version, loader); `onInstall(button,
// versionId)`: installs a version, null when there is nowhere to install.
export function versionsDialog(hit, filters, onInstall) {
  const body = h("div", { class: "versions" }, h("div", { class: "loading" }, h("span", { class: "spinner" }), "Загрузка…"));
  modal({ title: raw(tr("Версии «%s»").replace("%s", hit.title)), body, wide: true });
  const q = new URLSearchParams({ source: hit.source || "modrinth", id: hit.id, type: hit.type });
  if (hit.type !== "modpack") for (const k of ["version", "loader"]) if (filters[k]) q.set(k, filters[k]);
  api("GET", "/api/content/versions?" + q).then((list) => {
    clear(body, list.length ? list.slice(0, 60).map((v) => versionRow(v, onInstall)) : h("p", { class: "muted" }, "Нет версий для выбранной цели."));
  }, (e) => clear(body, h("p", { class: "note error-text" }, e.message)));
}

function versionRow(v, onInstall) {
  const action = v.fileUrl
    ? h("button", { class: "btn small accent", disabled: !onInstall, onclick: (e) => onInstall(e.currentTarget, v.id) }, icon("plus"), "Установить")
    : h("button", { class: "btn small", title: "Автор разрешил скачивать этот файл только с его страницы", disabled: !v.pageUrl, onclick: () => openLink(v.pageUrl) }, icon("link"), "Вручную");
  return h("div", { class: "mini-row version", "data-version": v.id },
    h("span", { class: "grow" },
      h("b", null, raw(v.name || v.number), CHANNELS[v.channel] ? h("span", { class: "chip " + v.channel }, CHANNELS[v.channel]) : null),
      h("small", { class: "muted" }, raw([v.number, (v.gameVersions || []).slice(-3).join(", "), (v.loaders || []).slice(0, 3).join(", ")].filter(Boolean).join(" · ")),
        v.date ? raw(" · " + fmtDate(v.date)) : null)),
    action);
}
