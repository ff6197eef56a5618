// The new-server dialog: the kind of server, its name, the game version the kind offers,
// memory, the EULA and, for Fabric and NeoForge, entry from Bedrock.
// Routes: GET /api/server-versions, POST /api/servers.
import { addTexts, tr } from "../i18n.js";
import { clear, field, h, raw } from "../core/dom.js";
import { act, api, errorBox, modal, toast, watchTask } from "../core/shell.js";
import { SERVER_TYPES } from "../pages/servers.js";

addTexts({
  "Тип сервера": "Server type",
  "Например: Сервер для друзей": "For example: A server for friends",
  "Последняя версия": "Latest version",
  " — рекомендуется": " — recommended",
  "Память сервера, МБ": "Server memory, MB",
  "Я принимаю": "I accept the",
  "EULA Minecraft": "Minecraft EULA",
  "Нужно принять EULA": "You need to accept the EULA",
  "Пускать игроков с Bedrock (телефоны, консоли)": "Let Bedrock players in (phones, consoles)",
  "Не получилось создать сервер": "Couldn't create the server",
  "Сервер «%s» устанавливается": "Server “%s” is being installed",
  "Сервер «%s» готов": "Server “%s” is ready",
  "Установка сервера не удалась": "Server installation failed",
});

const EULA_URL = "https://aka.ms/MinecraftEULA";

export function newServerDialog() {
  let type = "crossplay";
  const name = h("input", { type: "text", maxlength: 60, placeholder: "Например: Сервер для друзей" });
  const versionSel = h("select", { "aria-label": "Версия Minecraft" });
  const versionNote = h("small", { class: "muted" });
  const mem = h("input", { type: "number", min: 512, step: 256, value: 2048 });
  const memField = field("Память сервера, МБ", mem);
  const eula = h("input", { type: "checkbox" });
  const eulaField = h("label", { class: "check" }, eula, h("span", null, "Я принимаю", " ", h("a", { href: EULA_URL, target: "_blank", rel: "noreferrer" }, "EULA Minecraft")));
  const bedrock = h("input", { type: "checkbox", checked: true });
  const bedrockField = h("label", { class: "check" }, bedrock, h("span", null, "Пускать игроков с Bedrock (телефоны, консоли)"));
  const create = h("button", { class: "btn accent", onclick: submit }, "Создать");

  let loadSeq = 0;
  const fillVersions = async () => {
    const seq = ++loadSeq;
    clear(versionSel);
    versionNote.textContent = tr("Загрузка…");
    create.disabled = true;
    let list;
    try { list = await api("GET", "/api/server-versions?type=" + type); } catch (e) {
      if (seq === loadSeq) versionNote.textContent = e.message;
      return;
    }
    if (seq !== loadSeq) return;
    clear(versionSel, (list || []).map((v, i) => h("option", { value: v },
      v === "latest" ? "Последняя версия" : raw(v), type === "crossplay" && i === 0 ? " — рекомендуется" : null)));
    versionNote.textContent = "";
    create.disabled = !(list || []).length;
  };
  const showFor = () => {
    memField.hidden = type === "bedrock";
    eulaField.hidden = type === "bedrock";
    bedrockField.hidden = type !== "fabric" && type !== "neoforge";
    fillVersions();
  };
  const kinds = h("div", { class: "server-types", role: "radiogroup", "aria-label": "Тип сервера" }, SERVER_TYPES.map(([id, title, about, colour]) =>
    h("button", { type: "button", class: "server-type" + (id === type ? " on" : ""), role: "radio", "aria-checked": String(id === type), "data-type": id,
      onclick: (e) => {
        type = id;
        kinds.querySelectorAll(".server-type").forEach((b) => { b.classList.toggle("on", b === e.currentTarget); b.setAttribute("aria-checked", String(b === e.currentTarget)); });
        showFor();
      } }, h("i", { style: { background: colour } }), h("b", null, title), h("small", null, about))));
  showFor();

  const m = modal({
    title: "Новый сервер",
    wide: true,
    body: h("div", { class: "form" },
      h("div", { class: "field" }, h("span", null, "Тип сервера"), kinds),
      field("Название", name),
      h("label", { class: "field" }, h("span", null, "Версия Minecraft"), versionSel, versionNote),
      memField, bedrockField, eulaField),
    actions: [h("button", { class: "btn", onclick: () => m.close() }, "Отмена"), create],
  });

  async function submit() {
    if (type !== "bedrock" && !eula.checked) { toast("Нужно принять EULA", "error"); return; }
    await act(create, "Не получилось создать сервер", async () => {
      const r = await api("POST", "/api/servers", { name: name.value.trim(), type, mcVersion: versionSel.value, memoryMB: Number(mem.value) || 2048,
        eula: type === "bedrock" || eula.checked, bedrock: !bedrockField.hidden && bedrock.checked });
      m.close();
      toast(tr("Сервер «%s» устанавливается").replace("%s", r.server.name));
      watchTask(r.taskId, { onDone: () => toast(tr("Сервер «%s» готов").replace("%s", r.server.name)), onError: (t) => errorBox("Установка сервера не удалась", t.error) });
      location.hash = "#/server/" + encodeURIComponent(r.server.id);
    });
  }
}
