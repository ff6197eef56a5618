// The DOM builder h() with its translation of texts, the 8×8 pixel icons, the small building
// blocks every page is made of (headings, cards, fields, switches, segmented buttons), and
// counts, sizes and dates in the current language.
import { getLang, tr } from "../i18n.js";

const PROPS = new Set(["value", "checked", "disabled", "selected", "hidden", "multiple", "accept"]);
const TRANSLATED = new Set(["placeholder", "title", "aria-label"]);

// raw() marks text that must not be translated (names the user typed, file names, versions).
export function raw(text) { return document.createTextNode(text == null ? "" : String(text)); }

function add(el, c) {
  if (c == null || c === false || c === true) return;
  if (Array.isArray(c)) { c.forEach((x) => add(el, x)); return; }
  if (c instanceof Node) { el.appendChild(c); return; }
  el.appendChild(document.createTextNode(typeof c === "string" ? tr(c) : String(c)));
}

export function h(tag, attrs, ...children) {
  const svg = tag === "svg" || tag === "rect" || tag === "path";
  const el = svg ? document.createElementNS("http://www.w3.org/2000/svg", tag) : document.createElement(tag);
  for (const [k, v] of Object.entries(attrs || {})) {
    if (v == null || v === false && !PROPS.has(k)) continue;
    if (k.startsWith("on") && typeof v === "function") el.addEventListener(k.slice(2), v);
    else if (k === "style" && typeof v === "object") Object.assign(el.style, v);
    else if (PROPS.has(k)) el[k] = v;
    else if (TRANSLATED.has(k)) el.setAttribute(k, tr(String(v)));
    else el.setAttribute(k, v === true ? "" : String(v));
  }
  add(el, children);
  return el;
}

export function clear(el, ...children) { el.replaceChildren(); add(el, children); return el; }
export const $ = (sel, root = document) => root.querySelector(sel);

// 8×8 glyphs: each row is eight characters, "#" is a set pixel.
const GLYPHS = {
  play: ["..#.....", "..##....", "..###...", "..####..", "..####..", "..###...", "..##....", "..#....."],
  chest: ["........", ".######.", "#......#", "########", "#..##..#", "#......#", "########", "........"],
  server: ["########", "#......#", "#.##...#", "########", "#......#", "#.##...#", "########", "........"],
  user: ["..####..", "..####..", "..####..", "...##...", ".######.", "########", "########", "........"],
  phone: [".######.", ".#....#.", ".#....#.", ".#....#.", ".#....#.", ".#....#.", ".######.", "...##..."],
  gear: ["...##...", ".#.##.#.", "..####..", "###..###", "###..###", "..####..", ".#.##.#.", "...##..."],
  plus: ["...##...", "...##...", "...##...", "########", "########", "...##...", "...##...", "...##..."],
  folder: ["........", "###.....", "#..#####", "#......#", "#......#", "#......#", "########", "........"],
  trash: ["..####..", "########", ".#....#.", ".#.##.#.", ".#.##.#.", ".#.##.#.", ".######.", "........"],
  stop: ["........", ".######.", ".######.", ".######.", ".######.", ".######.", ".######.", "........"],
  upload: ["...##...", "..####..", ".######.", "...##...", "...##...", "...##...", "#......#", "########"],
  close: ["##....##", ".##..##.", "..####..", "...##...", "..####..", ".##..##.", "##....##", "........"],
  copy: ["#####...", "#...#...", "#..#####", "#..#...#", "####...#", "...#...#", "...#####", "........"],
  search: [".####...", "#....#..", "#....#..", "#....#..", ".####...", ".....##.", "......##", "........"],
  refresh: ["..####.#", ".#....##", "#....###", "#.......", "#......#", ".#....#.", "..####..", "........"],
  back: ["...#....", "..##....", ".#######", "########", ".#######", "..##....", "...#....", "........"],
  link: ["....####", ".....###", "....#.##", "#..#...#", "#.#.....", "#.......", "#.......", "#######."],
  note: ["...#####", "...#...#", "...#...#", "...#...#", ".###.###", "####.###", ".##..##.", "........"],
  chat: ["########", "#......#", "#.####.#", "#......#", "#.##...#", "########", ".##.....", "#......."],
  mute: ["...#...#", "..##.#.#", "####..#.", "####.#.#", "####....", "..##....", "...#....", "........"],
};

// Each horizontal run of set pixels becomes one rectangle of the path.
export function pixelArt(rows, cls) {
  let d = "";
  rows.forEach((row, y) => {
    for (let x = 0; x < row.length;) {
      if (row[x] !== "#") { x++; continue; }
      const start = x;
      while (row[x] === "#") x++;
      d += `M${start} ${y}h${x - start}v1h${start - x}z`;
    }
  });
  return h("svg", { class: cls, viewBox: `0 0 ${rows[0].length} ${rows.length}`, "aria-hidden": "true", "shape-rendering": "crispEdges" }, h("path", { d, fill: "currentColor" }));
}
export const icon = (name) => pixelArt(GLYPHS[name] || GLYPHS.plus, "ico");

// Small page building blocks.
export const pageHead = (title, ...extra) => h("div", { class: "page-head" }, h("h1", null, title), h("div", { class: "head-actions" }, extra));
export const card = (attrs, ...children) => h("section", Object.assign({}, attrs, { class: "card " + ((attrs && attrs.class) || "") }), children);
export const field = (label, input, hint) => h("label", { class: "field" }, h("span", null, label), input, hint ? h("small", { class: "muted" }, hint) : null);
export function toggle(label, checked, onchange) {
  const input = h("input", { type: "checkbox", checked, onchange: () => onchange(input.checked, input) });
  return h("label", { class: "switch" }, input, h("i"), h("span", null, label));
}
export function segmented(options, value, onpick) {
  const wrap = h("div", { class: "segmented", role: "group" });
  for (const [v, label] of options) {
    wrap.appendChild(h("button", { type: "button", class: "seg" + (v === value ? " on" : ""), "data-value": v, onclick: (e) => {
      wrap.querySelectorAll(".seg").forEach((b) => b.classList.toggle("on", b === e.currentTarget));
      onpick(v);
    } }, label));
  }
  return wrap;
}
export function debounce(ms, fn) { let t; return (...a) => { clearTimeout(t); t = setTimeout(() => fn(...a), ms); }; }

// ---------- formatting ----------

const en = () => getLang() === "en";
const decimal = (n, digits) => { const s = n.toFixed(digits); return en() ? s : s.replace(".", ","); };

export function fmtCount(n) {
  n = Number(n) || 0;
  if (n < 1000) return String(n);
  if (n < 1e6) return Math.round(n / 1000) + (en() ? "K" : " тыс.");
  return decimal(n / 1e6, n < 1e7 ? 1 : 0) + (en() ? "M" : " млн");
}

export function fmtSize(b) {
  b = Number(b) || 0;
  const u = en() ? [" B", " KB", " MB", " GB"] : [" Б", " КБ", " МБ", " ГБ"];
  if (b < 1024) return b + u[0];
  if (b < 1024 ** 2) return Math.round(b / 1024) + u[1];
  if (b < 1024 ** 3) return decimal(b / 1024 ** 2, 1) + u[2];
  return decimal(b / 1024 ** 3, 1) + u[3];
}

export function fmtDate(v) {
  const d = new Date(v);
  if (!v || isNaN(d)) return "";
  return d.toLocaleDateString(en() ? "en-GB" : "ru-RU", { day: "numeric", month: "short", year: "numeric" });
}

export function plural(n, one, few, many) {
  const m10 = n % 10, m100 = n % 100;
  if (m10 === 1 && m100 !== 11) return one;
  if (m10 >= 2 && m10 <= 4 && (m100 < 12 || m100 > 14)) return few;
  return many;
}
