// The assistant widget, on every page: a round button that opens a chat panel. The
// conversation lives here (the launcher keeps none); each question sends the last 14 entries.
// Answers are drawn from their light mark-up (code spans, bold, lists, fenced code, headings)
// as DOM nodes, never as HTML. Loaded once the first page is drawn.
// Routes: POST /api/assistant.
import { addTexts } from "./i18n.js";
import { clear, h, icon, raw } from "./core/dom.js";
import { api, onEveryState, onRelabel, S } from "./core/shell.js";

addTexts({
  "Привет! Я помогу с лаунчером и с Minecraft: моды, серверы, вылеты, игра с друзьями. Спросите что-нибудь.":
    "Hi! I can help with the launcher and with Minecraft: mods, servers, crashes, playing with friends. Ask me anything.",
  "Как разбанить игрока на сервере?": "How do I unban a player on my server?",
  "Как играть с другом через интернет?": "How do I play with a friend over the internet?",
  "Игра вылетает — что делать?": "The game crashes — what should I do?",
  "Как поставить шейдеры?": "How do I install shaders?",
  "Сейчас я отвечаю встроенными подсказками. Чтобы я понимал любые вопросы, добавьте ключ ИИ в":
    "For now I answer with built-in tips. To make me understand any question, add an AI key in",
  "Напишите вопрос…": "Type a question…",
  "встроенная подсказка": "built-in tip",
  "Думаю…": "Thinking…",
});

const SUGGESTED = ["Как разбанить игрока на сервере?", "Как играть с другом через интернет?", "Игра вылетает — что делать?", "Как поставить шейдеры?"];
const SENT = 14;
const MAX_LEN = 2000;

const history = [];  // {role, content, ai}
let view = null;     // the panel's parts once built
let failure = "";    // the last error, shown where the question was
let sending = false;

// ---------- answer mark-up ----------

// `code` spans and **bold** inside one line.
function inline(text) {
  const out = [];
  const re = /`([^`\n]+)`|\*\*([^*\n]+)\*\*/g;
  let at = 0;
  for (let m; (m = re.exec(text));) {
    if (m.index > at) out.push(raw(text.slice(at, m.index)));
    out.push(m[1] != null ? h("code", null, raw(m[1])) : h("b", null, raw(m[2])));
    at = re.lastIndex;
  }
  if (at < text.length) out.push(raw(text.slice(at)));
  return out;
}

export function formatAnswer(text) {
  const lines = String(text).replace(/\r\n?/g, "\n").split("\n");
  const out = [];
  let para = [];
  let list = null;
  const endPara = () => {
    if (para.length) out.push(h("p", null, para.flatMap((l, i) => (i ? [h("br"), ...inline(l)] : inline(l)))));
    para = [];
  };
  const endList = () => { if (list) out.push(list); list = null; };
  for (let i = 0; i < lines.length; i++) {
    const line = lines[i];
    let m;
    if (/^\s*```/.test(line)) {
      endPara(); endList();
      const code = [];
      for (i++; i < lines.length && !/^\s*```/.test(lines[i]); i++) code.push(lines[i]);
      out.push(h("pre", null, h("code", null, raw(code.join("\n")))));
    } else if ((m = /^\s{0,3}#{1,6}\s+(.*)$/.exec(line))) {
      endPara(); endList();
      out.push(h("p", { class: "assist-h" }, h("b", null, inline(m[1].replace(/\s+#+\s*$/, "")))));
    } else if ((m = /^\s*(?:[-*•])\s+(.*)$/.exec(line)) || (m = /^\s*(\d+)[.)]\s+(.*)$/.exec(line))) {
      endPara();
      const tag = m.length === 3 ? "ol" : "ul";
      if (!list || list.tagName.toLowerCase() !== tag) { endList(); list = h(tag); }
      list.appendChild(h("li", null, inline(m[m.length - 1])));
    } else if (!line.trim()) {
      endPara(); endList();
    } else {
      endList();
      para.push(line);
    }
  }
  endPara(); endList();
  return out;
}

// ---------- the panel ----------

function bubble(entry) {
  if (entry.role === "user") return h("div", { class: "assist-msg user" }, raw(entry.content));
  return h("div", { class: "assist-msg bot" }, formatAnswer(entry.content),
    entry.ai === false ? h("small", { class: "assist-builtin muted" }, "встроенная подсказка") : null);
}

function render() {
  if (!view) return;
  clear(view.log,
    h("div", { class: "assist-msg bot" }, h("p", null, "Привет! Я помогу с лаунчером и с Minecraft: моды, серверы, вылеты, игра с друзьями. Спросите что-нибудь.")),
    history.length ? null : h("div", { class: "assist-suggest" }, SUGGESTED.map((q) => h("button", { class: "chip", type: "button", onclick: () => send(q) }, q))),
    history.map(bubble),
    sending ? h("div", { class: "assist-msg bot pending muted" }, "Думаю…") : null,
    failure ? h("div", { class: "assist-msg error", role: "alert" }, failure) : null);
  view.log.scrollTop = view.log.scrollHeight;
  view.send.disabled = sending;
}

function showBanner(st) {
  if (view) view.banner.hidden = !st || st.aiOn !== false;
}

async function send(text) {
  text = String(text || "").trim().slice(0, MAX_LEN);
  if (!text || sending) return;
  failure = "";
  sending = true;
  history.push({ role: "user", content: text });
  if (view) { view.input.value = ""; grow(); }
  render();
  try {
    const res = await api("POST", "/api/assistant", { messages: history.slice(-SENT).map(({ role, content }) => ({ role, content })) });
    history.push({ role: "assistant", content: res.text || "", ai: !!res.ai });
  } catch (e) {
    history.pop();
    failure = e.message;
    if (view && !view.input.value) { view.input.value = text; grow(); }
  } finally {
    sending = false;
    render();
  }
}

function grow() {
  const ta = view.input;
  ta.style.height = "auto";
  ta.style.height = Math.min(ta.scrollHeight, 120) + "px";
}

function build() {
  const input = h("textarea", { class: "assist-input", rows: 1, maxlength: MAX_LEN, placeholder: "Напишите вопрос…", "aria-label": "Напишите вопрос…",
    oninput: () => grow(),
    onkeydown: (e) => {
      if (e.key === "Enter" && !e.shiftKey && !e.isComposing) { e.preventDefault(); send(input.value); }
    } });
  view = {
    input,
    log: h("div", { class: "assist-log", "aria-live": "polite" }),
    banner: h("div", { class: "assist-banner" }, "Сейчас я отвечаю встроенными подсказками. Чтобы я понимал любые вопросы, добавьте ключ ИИ в", " ",
      h("a", { href: "#/settings", onclick: () => toggle(false) }, "Настройках"), "."),
    send: h("button", { class: "btn accent small", type: "button", onclick: () => send(input.value) }, "Отправить"),
  };
  view.panel = h("section", { class: "assist-panel", role: "dialog", "aria-label": "Помощник", hidden: true },
    h("div", { class: "assist-head" }, icon("chat"), h("b", { class: "grow" }, "Помощник"),
      h("button", { class: "icon-btn", type: "button", "aria-label": "Закрыть", onclick: () => toggle(false) }, icon("close"))),
    view.banner, view.log, h("div", { class: "assist-form" }, input, view.send));
  document.body.appendChild(view.panel);
  showBanner(S.state);
  render();
}

function toggle(open) {
  view.panel.hidden = !open;
  view.button.setAttribute("aria-expanded", String(open));
  if (open) { render(); view.input.focus(); }
}

function draw() {
  build();
  view.button = h("button", { class: "assist-btn", type: "button", "aria-label": "Помощник", title: "Помощник", "aria-expanded": "false",
    onclick: () => toggle(view.panel.hidden) }, icon("chat"), h("span", null, "Помощник"));
  document.body.appendChild(view.button);
}

// The widget drawn anew in the new language, open or closed as it was, the draft kept.
function redraw() {
  const open = !view.panel.hidden;
  const draft = view.input.value;
  view.panel.remove();
  view.button.remove();
  draw();
  view.input.value = draft;
  if (open) toggle(true);
}

export function mountAssistant() {
  if (view) return;
  draw();
  onEveryState(showBanner);
  onRelabel(redraw);
}
