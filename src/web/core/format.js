// Counts, sizes and dates in the current language, and the Russian plural.
import { getLang } from "../i18n.js";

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
