// Tavro web client: one page, no framework. Everything shown comes from the launcher's JSON API;
// every action is an API call. Texts are written in Russian and pass through tr() of i18n.js.
// This entry module boots the shell of core/; pages/ holds one module per page, loaded when the
// page is first visited, except the home page, which comes with the shell since the window
// opens on it. index.html preloads all of these.
import { $, clear, h, icon } from "./core/dom.js";
import { addPages, applyUI, isIOS, isLocal, languageDialog, onEveryState, poll, renderMusicButtons, renderNav, route, S, showWall, syncMusic, TOKEN, withToken } from "./core/shell.js";
import * as home from "./pages/play.js";

function installHint() {
  const standalone = matchMedia("(display-mode: standalone)").matches || navigator.standalone;
  if (isLocal() || standalone || !("ontouchstart" in window) || localStorage.getItem("tavro-install-hint") === "1") return;
  const text = isIOS ? "Нажмите «Поделиться» внизу Safari и выберите «На экран „Домой“» — Tavro откроется как приложение."
    : "Откройте меню браузера (⋮) и выберите «Установить приложение» или «Добавить на главный экран».";
  const el = h("div", { class: "install-hint" }, h("div", null, h("b", null, "Tavro как приложение"), h("p", null, text)),
    h("button", { class: "icon-btn", "aria-label": "Закрыть", onclick: () => { localStorage.setItem("tavro-install-hint", "1"); el.remove(); } }, icon("close")));
  document.body.appendChild(el);
}

addPages("play", home);

async function boot() {
  if (!TOKEN) { showWall(); return; }
  await poll();
  if (!S.state) {
    if (document.body.classList.contains("walled")) return;
    clear($("#main"), h("div", { class: "page", "data-page": "offline" }, h("div", { class: "empty" },
      h("h1", null, "Лаунчер не отвечает"),
      h("p", null, "Проверьте, что Tavro запущен на компьютере и телефон в той же сети Wi‑Fi."),
      h("button", { class: "btn accent", onclick: () => location.reload() }, icon("refresh"), "Обновить"))));
    setTimeout(boot, 4000);
    return;
  }
  renderNav();
  applyUI(S.state.ui);
  onEveryState((st) => {
    syncMusic(st);
    applyUI(st.ui);
  });
  document.head.appendChild(h("link", { rel: "manifest", href: withToken("/api/manifest") }));
  installHint();
  if (!location.hash || location.hash === "#" || location.hash === "#/") history.replaceState(null, "", location.pathname + location.search + "#/play");
  window.addEventListener("hashchange", route);
  await route();
  syncMusic(S.state);
  renderMusicButtons();
  import("./assistant.js").then((m) => m.mountAssistant());
  if (S.state.ui && !S.state.ui.langPicked) languageDialog();
  setInterval(poll, 1500);
}

boot();
