// The account page ("#/account"): saved accounts to pick or sign out of, Microsoft sign-in (the
// dialog is dialogs/signin.js), profiles of the official launcher, offline profiles, and how
// games are started.
// Routes: GET /api/accounts, POST /api/accounts/{uuid}/select, DELETE /api/accounts/{uuid},
// POST /api/accounts/from-official, POST /api/accounts/offline, POST /api/play-via.
import { addTexts, tr } from "../i18n.js";
import { card, h, icon, pageHead, raw, segmented } from "../core/dom.js";
import { act, api, confirmBox, isLocal, openLink, poll, route, toast } from "../core/shell.js";

addTexts({
  "Выбрать": "Select",
  "Выйти": "Sign out",
  "Играет": "Active",
  "Не получилось выбрать": "Couldn't switch",
  "Выйти из аккаунта?": "Sign out of this account?",
  "Профиль «%s» будет удалён из лаунчера.": "Profile “%s” will be removed from the launcher.",
  "Не получилось выйти": "Couldn't sign out",
  "Пока ни одного аккаунта. Войдите через Microsoft или создайте офлайн-профиль.":
    "No accounts yet. Sign in with Microsoft or create an offline profile.",
  "E-mail (необязательно)": "Email (optional)",
  "Лицензия Minecraft: скины, сетевые серверы и Realms.": "Licensed Minecraft: skins, online servers and Realms.",
  "Войти через браузер": "Sign in with a browser",
  "Войти по коду": "Sign in with a code",
  "Для входа через Microsoft укажите Client ID в ": "To sign in with Microsoft, set the Client ID in ",
  "Ник": "Username",
  "Не получилось создать профиль": "Couldn't create the profile",
  "Профиль «%s» создан": "Profile “%s” created",
  "Профили Minecraft Launcher": "Minecraft Launcher profiles",
  "Играть под этим профилем": "Play as this profile",
  "Как запускать игру": "How to launch the game",
  "Через Minecraft Launcher": "Through Minecraft Launcher",
  "Прямо из Tavro": "Directly from Tavro",
  "Сохранённые аккаунты": "Saved accounts",
  "Для игры без лицензии: одиночная игра и серверы без проверки.":
    "For playing without a license: single-player and servers that don't check accounts.",
  "До 16 символов: латиница, цифры и _": "Up to 16 characters: Latin letters, digits and _",
  "Установить Minecraft Launcher": "Install Minecraft Launcher",
  "Официальный лаунчер не найден. Установите его и войдите своей почтой Microsoft — тогда профиль появится здесь, а сборки можно будет запускать через него.":
    "The official launcher was not found. Install it and sign in with your Microsoft e-mail — the profile will then show here, and instances can be launched through it.",
});

const signIn = (mode, email) => import("../dialogs/signin.js").then((m) => m.signIn(mode, email));

const PLAY_MODES = [["", "Автоматически"], ["official", "Через Minecraft Launcher"], ["tavro", "Прямо из Tavro"]];

export async function account() {
  const info = await api("GET", "/api/accounts");
  const accounts = info.accounts || [];
  const after = () => { poll(); route(); };
  const list = accounts.length ? h("div", { class: "mini-list" }, accounts.map((a) => h("div", { class: "mini-row account-row" + (a.active ? " active" : ""), "data-account": a.uuid },
    h("span", { class: "letter", style: { background: a.type === "offline" ? "#8d6e63" : "#3fb6b0" } }, raw((a.name || "?")[0].toUpperCase())),
    h("span", { class: "grow" }, h("b", null, raw(a.name)), h("small", { class: "muted" }, a.verified === "official" ? "Профиль Minecraft" : a.type === "offline" ? "Офлайн-профиль" : "Аккаунт Microsoft")),
    a.active ? h("span", { class: "chip accent" }, "Играет") : h("button", { class: "btn small", onclick: (e) => act(e.currentTarget, "Не получилось выбрать", () => api("POST", `/api/accounts/${a.uuid}/select`).then(after)) }, "Выбрать"),
    h("button", { class: "icon-btn", title: "Выйти", "aria-label": "Выйти", onclick: async (e) => {
      if (!(await confirmBox("Выйти из аккаунта?", tr("Профиль «%s» будет удалён из лаунчера.").replace("%s", a.name), "Выйти", true))) return;
      act(e.currentTarget, "Не получилось выйти", () => api("DELETE", "/api/accounts/" + a.uuid).then(after));
    } }, icon("trash")))))
    : h("p", { class: "muted" }, "Пока ни одного аккаунта. Войдите через Microsoft или создайте офлайн-профиль.");

  const email = h("input", { type: "email", placeholder: "E-mail (необязательно)" });
  const microsoft = info.hasClientId
    ? [h("p", { class: "muted" }, "Лицензия Minecraft: скины, сетевые серверы и Realms."),
      isLocal() ? h("div", { class: "row" }, email, h("button", { class: "btn accent", onclick: () => signIn("browser", email.value.trim()) }, "Войти через браузер")) : null,
      h("div", { class: "row" }, h("button", { class: "btn" + (isLocal() ? "" : " accent"), onclick: () => signIn("code", "") }, "Войти по коду"))]
    : h("p", { class: "note" }, "Для входа через Microsoft укажите Client ID в ", h("a", { href: "#/settings" }, "Настройках"), ".");

  const name = h("input", { type: "text", maxlength: 16, placeholder: "Ник", pattern: "[A-Za-z0-9_]{3,16}" });
  const addOffline = h("button", { class: "btn accent", onclick: () => act(addOffline, "Не получилось создать профиль", async () => {
    const a = await api("POST", "/api/accounts/offline", { name: name.value.trim() });
    toast(tr("Профиль «%s» создан").replace("%s", a.name));
    after();
  }) }, icon("plus"), "Создать");
  name.addEventListener("keydown", (e) => { if (e.key === "Enter") addOffline.click(); });

  const official = (info.officialProfiles || []).length ? card(null, h("h3", null, "Профили Minecraft Launcher"),
    h("div", { class: "mini-list" }, info.officialProfiles.map((p) => h("div", { class: "mini-row", "data-official": p.uuid },
      h("span", { class: "grow" }, h("b", null, raw(p.name)), p.email ? h("small", { class: "muted" }, raw(p.email)) : null),
      h("button", { class: "btn small", onclick: (e) => act(e.currentTarget, "Не получилось", () => api("POST", "/api/accounts/from-official", { uuid: p.uuid }).then(after)) }, "Играть под этим профилем"))))) : null;

  const modes = info.officialLauncher ? card(null, h("h3", null, "Как запускать игру"),
    segmented(PLAY_MODES, info.playVia || "", (mode) => act(null, "Не получилось", () => api("POST", "/api/play-via", { mode }).then(poll))))
    : card(null, h("h3", null, "Minecraft Launcher"),
      h("p", { class: "muted" }, "Официальный лаунчер не найден. Установите его и войдите своей почтой Microsoft — тогда профиль появится здесь, а сборки можно будет запускать через него."),
      h("button", { class: "btn", onclick: () => openLink("https://www.minecraft.net/download") }, icon("link"), "Установить Minecraft Launcher"));

  return h("div", { class: "page account" }, pageHead("Аккаунт"),
    h("div", { class: "cols" },
      h("div", { class: "stack" }, card(null, h("h3", null, "Сохранённые аккаунты"), list), official, modes),
      h("div", { class: "stack" },
        card(null, h("h3", null, "Аккаунт Microsoft"), microsoft),
        card(null, h("h3", null, "Офлайн-профиль"), h("p", { class: "muted" }, "Для игры без лицензии: одиночная игра и серверы без проверки."),
          h("div", { class: "row" }, name, addOffline), h("small", { class: "muted" }, "До 16 символов: латиница, цифры и _")))));
}
