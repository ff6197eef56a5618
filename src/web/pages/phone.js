// The phone page ("#/phone", shown on the launcher's own computer only): the switch for access
// from the local network, the QR code and the addresses to open on a phone.
// Routes: GET /api/lan, POST /api/lan.
import { addTexts } from "../i18n.js";
import { card, clear, h, icon, pageHead, raw, toggle } from "../core/dom.js";
import { act, api, copyText, stale, toast } from "../core/shell.js";

addTexts({
  "Открыть доступ с телефона": "Allow access from a phone",
  "Телефон должен быть в той же сети Wi‑Fi, что и компьютер.": "The phone must be on the same Wi‑Fi network as the computer.",
  "У компьютера нет локальной сети — подключите его к Wi‑Fi или кабелю.":
    "The computer has no local network — connect it to Wi‑Fi or a cable.",
  "QR-код": "QR code",
  "Отсканируйте камерой телефона": "Scan with your phone's camera",
  "Или откройте адрес в браузере телефона:": "Or open this address in the phone's browser:",
  "Включите доступ — здесь появится QR-код.": "Turn on access and a QR code will appear here.",
  "Управляйте лаунчером с телефона: запускайте сборки и серверы, ставьте моды.":
    "Control the launcher from your phone: start instances and servers, install mods.",
});

export async function phone(ctx) {
  const body = h("div", { class: "stack" });
  const load = async () => {
    const info = await api("GET", "/api/lan");
    if (stale(ctx)) return;
    const urls = info.urls || [];
    clear(body,
      card(null, toggle("Открыть доступ с телефона", info.enabled, (on, input) => act(input, "Не получилось", async () => {
        await api("POST", "/api/lan", { enabled: on });
        await new Promise((r) => setTimeout(r, 1200));
        if (!stale(ctx)) await load();
      })), h("p", { class: "muted" }, "Телефон должен быть в той же сети Wi‑Fi, что и компьютер.")),
      !urls.length ? card({ class: "warn-card" }, h("p", { class: "note warn" }, "У компьютера нет локальной сети — подключите его к Wi‑Fi или кабелю.")) :
      info.enabled ? card({ class: "qr-card" },
        info.qr ? h("img", { class: "qr", src: info.qr, alt: "QR-код", width: 240, height: 240 }) : null,
        h("div", null, h("h3", null, "Отсканируйте камерой телефона"), h("p", { class: "muted" }, "Или откройте адрес в браузере телефона:"),
          urls.map((u) => h("div", { class: "url-row" }, h("code", null, raw(u)), h("button", { class: "icon-btn", "aria-label": "Скопировать", onclick: () => copyText(u).then(() => toast("Адрес скопирован")) }, icon("copy"))))))
        : card(null, h("p", { class: "muted" }, "Включите доступ — здесь появится QR-код.")));
  };
  await load();
  return h("div", { class: "page phone" }, pageHead("С телефона"), h("p", { class: "lead" }, "Управляйте лаунчером с телефона: запускайте сборки и серверы, ставьте моды."), body);
}
