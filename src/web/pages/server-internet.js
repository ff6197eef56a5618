// The server page's internet panel: the switch that opens the server to the internet
// through the home router, what the launcher found (the address friends use, a grey address
// or what went wrong) and, folded, the other ways in: the tunnel agent and the addresses
// this computer has in virtual networks.
// Routes: POST /api/servers/{id}/internet {enabled}, POST /api/tools/playit.
import { addTexts, tr } from "../i18n.js";
import { h, raw, toggle } from "../core/dom.js";
import { act, api, copyText, errorBox, poll, toast, watchTask } from "../core/shell.js";

addTexts({
  "Игра через интернет": "Playing over the internet",
  "Открыть сервер для друзей из интернета": "Open the server to friends on the internet",
  "Выключено: сервер виден только в домашней сети.": "Off: the server is seen on the home network only.",
  "Открываю порты на роутере…": "Opening ports on the router…",
  "Порты откроются на роутере, когда сервер запустится.": "The ports open on the router when the server starts.",
  "Адрес для друзей в интернете": "Address for friends on the internet",
  "Адрес для Bedrock в интернете": "Bedrock address on the internet",
  "Порты открыты: %s": "Ports open: %s",
  "Провайдер дал роутеру «серый» адрес (%s): порты открыты, но из интернета до роутера не достучаться. Помогут туннель или виртуальная сеть — они ниже.":
    "Your provider gave the router a “grey” address (%s): the ports are open, but the router can't be reached from the internet. A tunnel or a virtual network helps — see below.",
  "Откройте порт %s вручную в настройках роутера (раздел «Проброс портов» или «Виртуальные серверы») на адрес этого компьютера — или попробуйте способы ниже.":
    "Open port %s by hand in the router's settings (“Port forwarding” or “Virtual servers”) to this computer's address — or try the ways below.",
  "Если не получилось — другие способы": "If it didn't work — other ways",
  "Туннель playit.gg даёт адрес в интернете без настройки роутера: лаунчер скачает агент и запустит его, дальше следуйте шагам в его окне.":
    "The playit.gg tunnel gives an internet address without touching the router: the launcher downloads the agent and starts it; then follow the steps in its window.",
  "Запустить playit.gg": "Start playit.gg",
  "Туннель": "Tunnel",
  "Виртуальная сеть (Radmin VPN, ZeroTier, Tailscale, Hamachi): друзья ставят ту же программу, входят в вашу сеть и подключаются по адресу ниже.":
    "A virtual network (Radmin VPN, ZeroTier, Tailscale, Hamachi): friends install the same program, join your network and connect to the address below.",
  "На этом компьютере виртуальных сетей не найдено.": "No virtual networks found on this computer.",
});

const copyable = (text) => h("button", { class: "chip", title: "Скопировать", onclick: async () => { await copyText(text); toast("Адрес скопирован"); } }, raw(text));
const withPort = (addr, port) => (port === 25565 ? addr : `${addr}:${port}`);

// What the internet state of server view `v` shows.
function netState(v) {
  const net = v.net || { state: "off" };
  const running = v.status === "running" || v.status === "starting";
  const bedrockPort = v.type === "bedrock" ? v.port : v.bedrockPort;
  if (!v.internet) return h("p", { class: "muted" }, "Выключено: сервер виден только в домашней сети.");
  if (net.state === "off" || net.state === "working")
    return h("p", { class: "muted net-working" }, running ? "Открываю порты на роутере…" : "Порты откроются на роутере, когда сервер запустится.");
  if (net.state === "open") {
    const rows = [];
    if (v.type !== "bedrock")
      rows.push(h("div", { class: "addr-row" }, h("span", { class: "muted" }, "Адрес для друзей в интернете"), copyable(withPort(net.externalIp, v.port))));
    if (bedrockPort)
      rows.push(h("div", { class: "addr-row" }, h("span", { class: "muted" }, "Адрес для Bedrock в интернете"), copyable(`${net.externalIp}:${bedrockPort}`)));
    return h("div", { class: "net-open" }, rows, h("small", { class: "muted" }, tr("Порты открыты: %s").replace("%s", (net.ports || []).join(", "))));
  }
  if (net.state === "cgnat")
    return h("p", { class: "note warn net-cgnat" }, tr("Провайдер дал роутеру «серый» адрес (%s): порты открыты, но из интернета до роутера не достучаться. Помогут туннель или виртуальная сеть — они ниже.").replace("%s", net.externalIp || "?"));
  const ports = [v.type === "bedrock" ? `${v.port}/UDP` : `${v.port}/TCP`, ...(v.type !== "bedrock" && v.bedrockPort ? [`${v.bedrockPort}/UDP`] : [])];
  return h("div", { class: "net-failed" }, h("p", { class: "note error-text" }, raw(tr(net.error || ""))),
    h("p", { class: "muted" }, tr("Откройте порт %s вручную в настройках роутера (раздел «Проброс портов» или «Виртуальные серверы») на адрес этого компьютера — или попробуйте способы ниже.").replace("%s", ports.join(", "))));
}

// `s` is the server's detail (with its virtual-network addresses); `live(el, draw)` redraws
// `el` with draw(server view) whenever the server's view changes.
export function internetPanel(s, base, live) {
  const state = h("div", { class: "net-state" });
  live(state, netState);
  const switcher = toggle("Открыть сервер для друзей из интернета", !!s.internet, (enabled, input) => {
    input.disabled = true;
    // The answer arrives once the router has been asked; the poll shows the work meanwhile.
    const asked = api("POST", `${base}/internet`, { enabled });
    poll();
    asked.catch((e) => { input.checked = !enabled; errorBox("Игра через интернет", e.message); })
      .finally(() => { input.disabled = false; poll(); });
  });
  const playit = h("button", { class: "btn", onclick: (e) => act(e.currentTarget, "Туннель", async () => {
    const r = await api("POST", "/api/tools/playit");
    watchTask(r.taskId, { onError: (t) => errorBox("Туннель", t.error) });
  }) }, "Запустить playit.gg");
  const virtual = s.virtual || [];
  return h("div", { class: "internet-panel" },
    h("h3", null, "Игра через интернет"),
    switcher, state,
    h("details", { class: "net-more" }, h("summary", null, "Если не получилось — другие способы"),
      h("p", null, "Туннель playit.gg даёт адрес в интернете без настройки роутера: лаунчер скачает агент и запустит его, дальше следуйте шагам в его окне."),
      playit,
      h("p", null, "Виртуальная сеть (Radmin VPN, ZeroTier, Tailscale, Hamachi): друзья ставят ту же программу, входят в вашу сеть и подключаются по адресу ниже."),
      virtual.length
        ? virtual.map((a) => h("div", { class: "addr-row" }, h("span", { class: "muted" }, raw(a.name)), copyable(withPort(a.ip, s.port))))
        : h("p", { class: "muted" }, "На этом компьютере виртуальных сетей не найдено.")));
}
