// The Microsoft sign-in dialog: the device code to enter or the browser window to use, followed
// until the sign-in ends; closing it while it waits cancels the sign-in.
// Routes: POST, GET and DELETE /api/accounts/microsoft.
import { addTexts, tr } from "../i18n.js";
import { clear, h, icon, raw } from "../core/dom.js";
import { api, copyText, errorBox, modal, openLink, parseHash, poll, route, toast } from "../core/shell.js";

addTexts({
  "Укажите Client ID в Настройках.": "Set the Client ID in Settings.",
  "Вход не удался": "Sign-in failed",
  "Откройте страницу входа и введите код:": "Open the sign-in page and enter the code:",
  "Код скопирован": "Code copied",
  "Ждём подтверждения…": "Waiting for confirmation…",
  "Войдите в открывшемся окне браузера.": "Sign in using the browser window that just opened.",
  "Открыть ещё раз": "Open again",
  "Проверяем…": "Checking…",
  "Вы вошли как ": "Signed in as ",
});

const clientIdMessage = (e) => e.code === "NO_CLIENT_ID" ? tr("Укажите Client ID в Настройках.") : e.message;

export async function signIn(mode, email) {
  let view;
  try { view = await api("POST", "/api/accounts/microsoft", { mode, email }); } catch (e) { errorBox("Вход не удался", clientIdMessage(e)); return; }
  const body = h("div", { class: "signin" });
  let timer;
  const m = modal({
    title: "Вход через Microsoft", body,
    onClose: () => {
      clearInterval(timer);
      if (view.status === "waiting" || view.status === "browser") api("DELETE", "/api/accounts/microsoft").catch(() => {});
    },
  });
  const draw = () => {
    switch (view.status) {
      case "waiting":
        return clear(body, h("p", null, "Откройте страницу входа и введите код:"),
          h("div", { class: "user-code" }, raw(view.userCode), h("button", { class: "icon-btn", "aria-label": "Скопировать", onclick: () => copyText(view.userCode).then(() => toast("Код скопирован")) }, icon("copy"))),
          h("button", { class: "btn accent", onclick: () => openLink(view.verificationUri) }, icon("link"), raw(view.verificationUri)),
          h("p", { class: "muted" }, h("span", { class: "spinner" }), "Ждём подтверждения…"));
      case "browser":
        return clear(body, h("p", null, "Войдите в открывшемся окне браузера."),
          view.verificationUri ? h("button", { class: "btn", onclick: () => openLink(view.verificationUri) }, icon("link"), "Открыть ещё раз") : null,
          h("p", { class: "muted" }, h("span", { class: "spinner" }), "Ждём подтверждения…"));
      case "error": return clear(body, h("pre", { class: "note error-text" }, raw(view.error || view.message)));
      default: return clear(body, h("p", null, h("span", { class: "spinner" }), view.message ? raw(view.message) : "Проверяем…"));
    }
  };
  draw();
  timer = setInterval(async () => {
    try { view = await api("GET", "/api/accounts/microsoft"); } catch { return; }
    if (m.closed) return;
    if (view.status === "done") {
      clearInterval(timer);
      m.close();
      toast(tr("Вы вошли как ") + view.name);
      poll();
      if (parseHash().name === "account") route();
      return;
    }
    draw();
    if (view.status === "error") clearInterval(timer);
  }, 1500);
}
