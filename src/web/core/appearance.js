// Appearance: themes, accents and secret words turned into CSS variables and body classes,
// saving a change of them, and the language switch with everything it redraws.
import { setLang } from "../i18n.js";
import { S, api, withToken } from "./api.js";
import { modal, toast } from "./dialogs.js";
import { $, h, raw } from "./dom.js";
import { renderMusicButtons } from "./player.js";
import { poll, renderChips, renderDock } from "./poll.js";
import { renderNav, route } from "./router.js";

const THEME_KEYS = ["night", "night-deep", "slate", "slate-2", "slate-3", "line", "sky", "land-back", "land-front", "moon"];
export const THEMES = {
  night: ["Ночь", "#17182b", "#111222", "#202238", "#292c48", "#33375a", "#373a5c", "#23214a 0%, #3b2c5e 52%, #6a3f62 100%", "#2b2453", "#141130", "#f6efd6"],
  forest: ["Лес", "#131c17", "#0e1511", "#1a2620", "#223128", "#2b3d32", "#34493c", "#1b3a4a 0%, #3f6f6a 50%, #b7a86a 100%", "#2c4a34", "#13241a", "#fff1b8"],
  nether: ["Незер", "#1d1012", "#150a0c", "#28171a", "#331e22", "#40262b", "#4c2d33", "#2a0b0e 0%, #6b1d18 55%, #c8501e 100%", "#4a1916", "#1f0a0a", "#ffb066"],
  end: ["Энд", "#130f1b", "#0d0a13", "#1c1727", "#252035", "#2f2943", "#3b3452", "#07060d 0%, #1d1530 55%, #4a3570 100%", "#cfc995", "#2a2440", "#e9d7ff"],
  ocean: ["Океан", "#0f1a22", "#0a131a", "#152430", "#1c2f3d", "#243a4b", "#2d4659", "#0b2742 0%, #1d5d7d 55%, #4fb3b0 100%", "#1b4a5c", "#0b1f2b", "#e6fbff"],
};
export const ACCENTS = [["#ffb347", "Факел"], ["#4fd98c", "Изумруд"], ["#4fd1e0", "Алмаз"], ["#f05d5a", "Редстоун"], ["#b98cff", "Аметист"], ["#ffd34d", "Золото"], ["#ff8ac9", "Вишня"]];

// Secret words: the kind, then its colour overrides (theme values in THEME_KEYS order, and an accent).
const SECRET_WORDS = {
  poop: ["какашка", "какаха", "какашки", "кака", "poop"], heart: ["сердце", "любовь", "love"], gem: ["алмаз", "алмазы", "diamond"],
  star: ["звезда", "star"], snow: ["снег", "зима", "snow"], boom: ["крипер", "криппер", "creeper", "бум", "взрыв", "тнт"],
  pig: ["свинка", "свин", "свинья", "хрю", "pig"], retro: ["ретро", "2009", "олд"], spooky: ["херобрин", "хиробрин", "herobrine", "страшно", "хоррор", "ужас"],
  sale: ["скидки", "распродажа"], rain: ["дождь", "rain"], rainbow: ["радуга", "rainbow"], lava: ["лава", "огонь", "ад"],
  cat: ["кот", "котик", "кошка", "cat"], ghost: ["призрак", "привидение", "бу"], pizza: ["пицца", "pizza"],
};
const SECRET_LOOKS = {
  boom: { accent: "#5fd35b", theme: ["#121a12", "#0c120c", "#1a261a", "#213221", "#2a3f2a", "#33503a", "#1d3b1d 0%, #2f6b2f 55%, #8fcf6a 100%", "#2f5a2a", "#132413", "#eaffd6"] },
  pig: { accent: "#ff9ec4", theme: ["#2a1822", "#1f111a", "#35202c", "#412836", "#503244", "#5c3a4e", "#5b2c48 0%, #b0607f 55%, #ffc2d6 100%", "#7a3d5a", "#3a1b2c", "#fff0f5"] },
  retro: { accent: "#55ff55", theme: ["#000000", "#000000", "#0a0a0a", "#141414", "#1e1e1e", "#2a2a2a", "#000044 0%, #0000aa 55%, #5555ff 100%", "#00aa00", "#005500", "#ffff55"], body: "secret-retro" },
  spooky: { accent: "#9b1c1c", theme: ["#0b0b0d", "#060607", "#131316", "#1a1a1e", "#222227", "#2b2b31", "#000000 0%, #141418 55%, #2a1416 100%", "#17171b", "#070709", "#d9d9d9"], body: "secret-spooky" },
  sale: { accent: "#ffdd00", theme: ["#1a1710", "#12100a", "#242016", "#2e291c", "#3a3324", "#463e2b", "#3b1010 0%, #a01818 55%, #ffcc00 100%", "#6b1111", "#2b0707", "#fff6c2"] },
  rain: { accent: "#7fb2ff", theme: ["#12161d", "#0c1015", "#1a2029", "#212834", "#2a3241", "#333d4e", "#1a2230 0%, #2e3a4c 55%, #56657a 100%", "#263140", "#121820", "#cfd8e6"] },
  lava: { accent: "#ff6a00", theme: ["#1e0f08", "#160a05", "#2a160c", "#361c10", "#442416", "#522c1b", "#3a0a00 0%, #a02800 55%, #ff8c1a 100%", "#5a1a05", "#240800", "#ffd080"] },
  rainbow: { accent: "#ff5fa2", theme: ["#17182b", "#111222", "#202238", "#292c48", "#33375a", "#373a5c", "#ff6b6b 0%, #ffd93d 25%, #6bcb77 50%, #4d96ff 75%, #b36bff 100%", "#3a7d44", "#1f4d27", "#ffffff"] },
};

export function secretKind(word) {
  const w = String(word || "").toLowerCase().replace(/ё/g, "е").trim();
  if (!w) return "";
  for (const [kind, words] of Object.entries(SECRET_WORDS)) if (words.includes(w)) return kind;
  return "";
}

function shade(c, a) {
  const t = a >= 0 ? 255 : 0, k = Math.abs(a);
  return "#" + [1, 3, 5].map((i) => {
    const v = parseInt(c.slice(i, i + 2), 16);
    return Math.round((t - v) * k + v).toString(16).padStart(2, "0");
  }).join("");
}

export function applyUI(ui) {
  const key = JSON.stringify(ui || {});
  if (key === S.uiKey) return;
  S.uiKey = key;
  S.ui = ui = ui || {};
  if (ui.lang && setLang(ui.lang)) relabel();
  const root = document.documentElement.style;
  const theme = THEMES[ui.theme] || THEMES.night;
  const secret = SECRET_LOOKS[secretKind(ui.secret)];
  const values = secret ? secret.theme : theme.slice(1);
  THEME_KEYS.forEach((k, i) => root.setProperty("--" + k, k === "sky" ? `linear-gradient(180deg, ${values[i]})` : values[i]));
  let accent = /^#[0-9a-fA-F]{6}$/.test(ui.accent || "") ? ui.accent.toLowerCase() : "#ffb347";
  if (secret) accent = secret.accent;
  root.setProperty("--accent", accent);
  root.setProperty("--accent-hi", shade(accent, 0.45));
  root.setProperty("--accent-lo", shade(accent, -0.3));
  root.setProperty("--accent-ink", shade(accent, -0.85));
  root.setProperty("--hero-image", ui.hero ? `url("${withToken(ui.hero)}")` : "none");
  const body = document.body.classList;
  body.toggle("has-hero", !!ui.hero);
  body.toggle("pixel-headings", !!ui.pixel);
  body.toggle("no-anim", !!ui.noAnim);
  body.toggle("no-art", !!ui.noArt);
  body.toggle("secret-retro", secret && secret.body === "secret-retro" || false);
  body.toggle("secret-spooky", secret && secret.body === "secret-spooky" || false);
  document.body.dataset.secret = secretKind(ui.secret);
  document.body.style.zoom = (ui.scale || 100) / 100;
  $("meta[name=theme-color]").setAttribute("content", values[1]);
}

// After a language switch everything already drawn is drawn again.
function relabel() {
  renderNav();
  renderDock();
  renderChips();
  renderMusicButtons();
  if (S.state) route();
}

export async function saveUI(patch) {
  const ui = Object.assign({}, S.ui, patch);
  if ("lang" in patch) ui.langPicked = true;
  applyUI(ui);
  const body = {};
  for (const [k, v] of Object.entries(patch)) body["ui" + k[0].toUpperCase() + k.slice(1)] = v;
  try { await api("POST", "/api/settings", body); } catch (e) { toast(e.message, "error"); }
  poll();
}

export function languageDialog() {
  const pick = (lang) => { m.close(); saveUI({ lang }); };
  const m = modal({
    title: raw("Choose Language / Выберите язык"),
    body: h("div", { class: "lang-pick" },
      h("button", { class: "btn big", onclick: () => pick("en") }, raw("English")),
      h("button", { class: "btn big accent", onclick: () => pick("ru") }, raw("Русский"))),
  });
}
