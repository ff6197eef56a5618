// The world a datapack goes to, when an instance has several.
// Routes: none; the catalogue page lists the worlds and installs.
import { addTexts } from "../i18n.js";
import { h, raw } from "../core/dom.js";
import { modal } from "../core/shell.js";

addTexts({
  "В какой мир?": "Which world?",
  "Датапак работает в одном мире.": "A data pack works in one world.",
  "Поставить в этот мир": "Install into this world",
});

// Resolves the chosen world's folder name, or null when the dialog is closed.
export function worldDialog(worlds) {
  return new Promise((resolve) => {
    let chosen = null;
    const sel = h("select", { "aria-label": "В какой мир?" }, worlds.map((w) => h("option", { value: w }, raw(w))));
    const m = modal({
      title: "В какой мир?",
      body: [h("p", { class: "muted" }, "Датапак работает в одном мире."), sel],
      actions: [
        h("button", { class: "btn", onclick: () => m.close() }, "Отмена"),
        h("button", { class: "btn accent", onclick: () => { chosen = sel.value; m.close(); } }, "Поставить в этот мир"),
      ],
      onClose: () => resolve(chosen),
    });
  });
}
