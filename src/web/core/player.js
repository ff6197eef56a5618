// The page's one music player: the engine of music.js driven by state.music, the on/off
// choice (a setting on the launcher's computer, browser storage on other devices) and the
// music buttons of the sidebar and the top bar.
import { tr } from "../i18n.js";
import { createMusic } from "../music.js";
import { TOKEN, api, isLocal } from "./api.js";
import { toast } from "./dialogs.js";
import { clear, h, icon } from "./dom.js";
import { poll } from "./poll.js";

export const MOODS = { calm: "Спокойная", night: "Ночная", piano: "Пианино", space: "Космос" };

// Pages that show the player's state listen for "tavro-music" on the document.
export const music = createMusic({ token: () => TOKEN, onChange: () => { renderMusicButtons(); document.dispatchEvent(new Event("tavro-music")); } });
let musicKey = "";

function musicWanted(st) {
  if (isLocal()) return !st.music.off;
  return localStorage.getItem("tavro-music") === "on";
}

export async function setMusicOn(on) {
  music.setWant(on);
  if (!isLocal()) { localStorage.setItem("tavro-music", on ? "on" : "off"); return; }
  try { await api("POST", "/api/settings", { musicOff: !on }); } catch (e) { toast(e.message, "error"); }
  poll();
}

export function configureMusic(st) {
  const key = JSON.stringify(st.music);
  if (key === musicKey) return;
  const first = !musicKey;
  musicKey = key;
  music.configure({ style: st.music.style, inGame: st.music.inGame, tracks: st.music.tracks || [], source: st.music.source });
  music.setVolume((st.music.volume || 35) / 100);
  if (first) music.setWant(musicWanted(st));
}

export function renderMusicButtons() {
  for (const slot of document.querySelectorAll(".music-slot")) {
    const label = music.on ? "Выключить музыку" : "Включить музыку";
    const btn = h("button", {
      class: "icon-btn music-btn" + (music.on ? " on" : "") + (music.audible ? " playing" : ""),
      "aria-pressed": String(music.on), "aria-label": label, onclick: () => setMusicOn(!music.on),
    }, icon(music.on ? "note" : "mute"));
    btn.title = music.track || tr(label);
    clear(slot, btn);
  }
}
// Browsers that block autoplay let the music start at the first gesture.
for (const ev of ["pointerdown", "keydown"]) document.addEventListener(ev, () => music.kick(), { capture: true });
