// Toasts, modal dialogs, the confirmation and error boxes, copying to the clipboard, and act():
// how a button runs an action.
import { tr } from "../i18n.js";
import { openLink } from "./api.js";
import { $, clear, h, icon, raw } from "./dom.js";

export function toast(text, kind) {
  const el = h("div", { class: "toast" + (kind ? " " + kind : "") }, text);
  $("#toasts").appendChild(el);
  setTimeout(() => el.remove(), kind === "error" ? 7000 : 4200);
}

let openModals = [];
export function modal({ title, body, actions = [], wide = false, onClose }) {
  const box = h("div", { class: "modal" + (wide ? " wide" : ""), role: "dialog", "aria-modal": "true" });
  const overlay = h("div", { class: "overlay" }, box);
  let closed = false;
  const close = () => {
    if (closed) return;
    closed = true;
    overlay.remove();
    openModals = openModals.filter((m) => m !== handle);
    if (onClose) onClose();
  };
  const handle = { close, box, get closed() { return closed; } };
  overlay.addEventListener("mousedown", (e) => { if (e.target === overlay) close(); });
  clear(box,
    h("div", { class: "modal-head" }, h("h2", null, title), h("button", { class: "icon-btn", "aria-label": "Закрыть", onclick: close }, icon("close"))),
    h("div", { class: "modal-body" }, body),
    actions.length ? h("div", { class: "modal-actions" }, actions) : null);
  document.body.appendChild(overlay);
  openModals.push(handle);
  setTimeout(() => {
    const f = box.querySelector("input[type=text], input:not([type]), input[type=email], input[type=number], select, textarea, .btn.accent");
    if (f) f.focus();
  }, 40);
  return handle;
}
document.addEventListener("keydown", (e) => { if (e.key === "Escape" && openModals.length) openModals[openModals.length - 1].close(); });

export function confirmBox(title, text, label, danger) {
  return new Promise((resolve) => {
    let ok = false;
    const m = modal({
      title, body: h("p", null, text),
      actions: [
        h("button", { class: "btn", onclick: () => m.close() }, "Отмена"),
        h("button", { class: "btn " + (danger ? "danger" : "accent"), onclick: () => { ok = true; m.close(); } }, label),
      ],
      onClose: () => resolve(ok),
    });
  });
}

export function errorBox(title, message) {
  const text = message || tr("Неизвестная ошибка");
  const urls = [...new Set(text.match(/https?:\/\/[^\s"'«»<>)]+/g) || [])];
  const m = modal({
    title, body: h("pre", { class: "note error-text" }, raw(tr(text))),
    actions: [
      ...urls.map((u) => h("button", { class: "btn", title: u, onclick: () => openLink(u) }, icon("link"), "Открыть ссылку")),
      h("button", { class: "btn", onclick: () => copyText(text).then(() => toast("Текст ошибки скопирован")) }, icon("copy"), "Скопировать"),
      h("button", { class: "btn accent", onclick: () => m.close() }, "OK"),
    ],
  });
}

export async function copyText(text) {
  try { await navigator.clipboard.writeText(text); return; } catch { /* not a secure context */ }
  const ta = h("textarea", { value: text });
  document.body.appendChild(ta);
  ta.select();
  document.execCommand("copy");
  ta.remove();
}

// Runs an action from a button: the button is disabled meanwhile, failures open the error box.
export async function act(btn, title, fn) {
  if (btn) btn.disabled = true;
  try { return await fn(); } catch (e) { errorBox(title, e.message); } finally { if (btn) btn.disabled = false; }
}
