// Talking to the launcher: the access token, API calls and uploads, the last state answer
// (S, filled by the poll) and what it says about this device, and opening outside links.
import { tr } from "../i18n.js";
import { h } from "./dom.js";

// The client's state: the last answer of GET /api/state, whether the last poll failed, and the
// appearance settings last applied.
export const S = { state: null, offline: false, ui: null, uiKey: "" };

export const isIOS = /iPad|iPhone|iPod/.test(navigator.userAgent) || (navigator.platform === "MacIntel" && navigator.maxTouchPoints > 1);
export const TOKEN = (() => {
  const q = new URLSearchParams(location.search).get("t");
  if (q) {
    localStorage.setItem("tavro-token", q);
    // iOS keeps the address: a Home-Screen shortcut reuses it.
    if (!isIOS) history.replaceState(null, "", location.pathname + (location.hash || "#/play"));
  }
  return q || localStorage.getItem("tavro-token") || "";
})();
export const withToken = (url) => url + (url.includes("?") ? "&" : "?") + "t=" + encodeURIComponent(TOKEN);

export async function api(method, path, body) {
  const opts = { method, headers: { "X-Token": TOKEN } };
  if (body instanceof FormData) opts.body = body;
  else if (body !== undefined) {
    opts.body = JSON.stringify(body);
    opts.headers["Content-Type"] = "application/json";
  }
  return answer(fetch(path, opts));
}

// Turns a pending fetch into the answer's data, or an error carrying the answer's message,
// code and status.
export async function answer(pending) {
  let res;
  try { res = await pending; } catch {
    throw new Error(tr("Нет связи с лаунчером на компьютере. Он запущен?"));
  }
  const text = await res.text();
  let data = text;
  try { data = text ? JSON.parse(text) : null; } catch { /* a plain-text answer */ }
  if (!res.ok) {
    const err = new Error((data && data.error) || tr("Ошибка ") + res.status);
    err.code = data && data.code;
    err.status = res.status;
    throw err;
  }
  return data;
}

export function uploadFiles(url, files) {
  const form = new FormData();
  for (const f of files) form.append("file", f, f.name);
  return api("POST", url, form);
}

export function pickFiles(accept, multiple, fn) {
  const input = h("input", { type: "file", accept, multiple, hidden: true });
  input.addEventListener("change", () => { if (input.files.length) fn([...input.files]); input.remove(); });
  document.body.appendChild(input);
  input.click();
}

export const isLocal = () => !S.state || S.state.isLocal !== false;

export async function openLink(url) {
  if (isLocal()) {
    try { await api("POST", "/api/open-url", { url }); return; } catch { /* fall back to a tab */ }
  }
  window.open(url, "_blank", "noopener");
}
