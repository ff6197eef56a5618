// The background music engine: an ambient melody composed on the fly in Web Audio in one of
// four moods, or the user's own tracks in shuffled order, with fades, ducking and the autoplay
// rules of browsers. It knows nothing of the page; core/player.js drives it.

// token(): the current access token; onChange(): called whenever on/audible/track change so the UI can re-render its music buttons.
export function createMusic({ token, onChange }) {
  const MOODS = {
    calm: {
      chords: [[48, 55, 64, 71], [45, 52, 60, 67], [41, 48, 57, 64], [43, 50, 59, 62], [48, 55, 62, 67], [45, 52, 59, 64], [41, 48, 55, 64], [43, 50, 57, 62]],
      melody: [72, 74, 76, 79, 81, 84, 86, 88],
      bar: 8, notes: [2, 5], pad: 0.022, cutoff: 2600, reverb: 0.6, skip: 0.22, types: ["triangle", "sine"], detune: 4,
    },
    night: {
      chords: [[45, 52, 60, 64], [41, 48, 57, 60], [38, 45, 53, 60], [40, 47, 55, 59]],
      melody: [69, 72, 74, 76, 79, 81, 84],
      bar: 10, notes: [1, 3], pad: 0.02, cutoff: 1700, reverb: 0.72, skip: 0.35, types: ["sine", "triangle"], detune: 5,
    },
    piano: {
      chords: [[48, 55, 64], [45, 52, 60], [41, 48, 57], [43, 50, 59]],
      melody: [72, 74, 76, 79, 81, 84, 86, 88, 91],
      bar: 6, notes: [4, 7], pad: 0.007, cutoff: 3400, reverb: 0.45, skip: 0.05, types: ["sine", "sine"], detune: 2,
    },
    space: {
      chords: [[48, 55, 62, 67], [46, 53, 62, 65], [44, 51, 60, 67], [43, 50, 58, 65]],
      melody: [79, 81, 84, 86, 88, 91],
      bar: 14, notes: [0, 2], pad: 0.03, cutoff: 1400, reverb: 0.85, skip: 0.5, types: ["sine", "sine"], detune: 9,
    },
  };
  const STEPS = [0.5, 0.75, 1, 1.5, 2];

  let wanted = false, playing = false, ducked = false, inGame = false;
  let volume = 0.35, style = "calm", source = "gen", tracks = [], configured = false;
  let track = "", order = [], pos = 0, bar = 0, nextBar = 0;
  // mode is the output being played or being started: "", "gen" or "files".
  let mode = "", trackSeq = 0, blocked = false, lastKey = "";
  let ctx = null, master = null, filter = null, wet = null, audio = null;
  let tickTimer = 0, suspendTimer = 0, restartTimer = 0, fadeTimer = 0;

  const safe = (fn) => (...args) => {
    try {
      return fn(...args);
    } catch (e) {
      console.warn("music:", e);
    }
  };
  const rand = (n) => Math.floor(Math.random() * n);
  const freq = (n) => 440 * 2 ** ((n - 69) / 12);
  const mood = () => MOODS[style];
  const ownTracks = () => source === "files" && tracks.length > 0;

  function emit() {
    const key = `${wanted}|${playing}|${track}`;
    if (key === lastKey) return;
    lastKey = key;
    try {
      if (typeof onChange === "function") onChange();
    } catch (e) {
      console.warn("music: onChange failed", e);
    }
  }

  // ---- generated music ----

  function buildChain() {
    if (ctx) return true;
    const AC = window.AudioContext || window.webkitAudioContext;
    if (!AC) return false;
    ctx = new AC();
    master = ctx.createGain();
    master.gain.value = 0;
    master.connect(ctx.destination);
    filter = ctx.createBiquadFilter();
    filter.type = "lowpass";
    const dry = ctx.createGain();
    dry.gain.value = 0.55;
    const reverb = ctx.createConvolver();
    reverb.buffer = impulse();
    wet = ctx.createGain();
    filter.connect(dry).connect(master);
    filter.connect(reverb).connect(wet).connect(master);
    setMood();
    // A resume() refused by the autoplay policy may settle late or never, so watch the state as well.
    ctx.onstatechange = safe(genRunning);
    return true;
  }

  function impulse() {
    const len = Math.round(ctx.sampleRate * 5), buf = ctx.createBuffer(2, len, ctx.sampleRate);
    for (let c = 0; c < 2; c++) {
      const d = buf.getChannelData(c);
      for (let i = 0; i < len; i++) d[i] = (Math.random() * 2 - 1) * (1 - i / len) ** 3.2;
    }
    return buf;
  }

  function setMood() {
    filter.frequency.value = mood().cutoff;
    wet.gain.value = mood().reverb;
  }

  function rampMaster(to, secs) {
    const g = master.gain, now = ctx.currentTime;
    g.cancelScheduledValues(now);
    g.setValueAtTime(g.value, now);
    g.linearRampToValueAtTime(to, now + secs);
  }

  function voice(type, note, t, attack, hold, release, level, detune) {
    const o = ctx.createOscillator(), g = ctx.createGain(), end = t + attack + hold + release;
    o.type = type;
    o.frequency.value = freq(note);
    o.detune.value = detune;
    g.gain.setValueAtTime(0, t);
    g.gain.linearRampToValueAtTime(level, t + attack);
    g.gain.setValueAtTime(level, t + attack + hold);
    g.gain.exponentialRampToValueAtTime(0.0001, end);
    o.connect(g).connect(filter);
    o.start(t);
    o.stop(end + 0.1);
  }

  function pluck(note, t, level) {
    const env = ctx.createGain(), octave = ctx.createGain();
    env.gain.setValueAtTime(0, t);
    env.gain.linearRampToValueAtTime(level, t + 0.012);
    env.gain.exponentialRampToValueAtTime(0.0001, t + 3.2);
    env.connect(filter);
    octave.gain.value = 0.18;
    octave.connect(env);
    const oscs = [["sine", freq(note), env], ["triangle", freq(note + 12), octave]];
    for (const [type, f, out] of oscs) {
      const o = ctx.createOscillator();
      o.type = type;
      o.frequency.value = f;
      o.connect(out);
      o.start(t);
      o.stop(t + 3.4);
    }
  }

  function playBar(t) {
    const m = mood(), chord = m.chords[bar % m.chords.length];
    chord.forEach((n, i) => voice(m.types[i % 2], n, t, Math.min(2.6, m.bar / 3), m.bar - 3, 4, m.pad, (i - 1.5) * m.detune));
    voice("sine", chord[0] - 12, t, 1.5, m.bar - 2.5, 3, 0.05, 0);
    if (Math.random() >= m.skip) {
      const classes = chord.map((n) => n % 12);
      const tones = m.melody.filter((n) => classes.includes(n % 12) || Math.random() < 0.45);
      let count = m.notes[0] + rand(m.notes[1] - m.notes[0] + 1);
      let offset = Math.random() * 1.5;
      while (count > 0 && offset < m.bar - 1) {
        pluck(tones[rand(tones.length)], t + offset, 0.07 + Math.random() * 0.05);
        offset += STEPS[rand(STEPS.length)];
        count--;
      }
    }
    bar++;
  }

  const tick = safe(() => {
    while (nextBar < ctx.currentTime + 1.5) {
      const len = mood().bar;
      playBar(nextBar);
      nextBar += len;
    }
  });

  function startGen() {
    if (!buildChain()) return;
    clearTimeout(suspendTimer);
    ctx.resume().catch(() => {}).then(safe(genRunning));
    genRunning();
  }

  function genRunning() {
    if (mode !== "gen" || playing || ctx.state !== "running") return;
    if (!tickTimer) {
      nextBar = ctx.currentTime + 0.15;
      tick();
      tickTimer = setInterval(tick, 400);
    }
    rampMaster(volume, 4);
    playing = true;
    emit();
  }

  function stopGen(secs) {
    if (!ctx) return;
    rampMaster(0, secs);
    clearTimeout(suspendTimer);
    suspendTimer = setTimeout(safe(() => {
      if (mode === "gen") return;
      clearInterval(tickTimer);
      tickTimer = 0;
      ctx.suspend().catch(() => {});
    }), secs * 1000 + 200);
  }

  // ---- own tracks ----

  function shuffle(list) {
    const a = list.slice();
    for (let i = a.length - 1; i > 0; i--) {
      const j = rand(i + 1);
      [a[i], a[j]] = [a[j], a[i]];
    }
    return a;
  }

  function fade(to, secs, done) {
    clearInterval(fadeTimer);
    const from = audio.volume, steps = Math.max(1, Math.round(secs * 20));
    let k = 0;
    fadeTimer = setInterval(safe(() => {
      k++;
      audio.volume = Math.min(1, Math.max(0, from + ((to - from) * k) / steps));
      if (k < steps) return;
      clearInterval(fadeTimer);
      fadeTimer = 0;
      if (done) done();
    }), 50);
  }

  function player() {
    if (audio) return audio;
    audio = new Audio();
    audio.preload = "auto";
    audio.addEventListener("ended", safe(() => {
      if (mode === "files") playTrack();
    }));
    audio.addEventListener("error", safe(() => {
      if (mode !== "files") return;
      const seq = trackSeq;
      playing = false;
      emit();
      setTimeout(safe(() => {
        if (seq === trackSeq && mode === "files") playTrack();
      }), 500);
    }));
    return audio;
  }

  function playTrack() {
    const seq = ++trackSeq;
    blocked = false;
    if (pos >= order.length) {
      order = shuffle(tracks);
      pos = 0;
    }
    track = order[pos++];
    const a = player();
    clearInterval(fadeTimer);
    a.volume = 0;
    a.src = "/api/music/file/" + encodeURIComponent(track) + "?t=" + encodeURIComponent(token());
    emit();
    a.play().then(safe(() => {
      if (seq !== trackSeq || mode !== "files") return;
      playing = true;
      emit();
      fade(volume, 2.5);
    }), safe((e) => {
      // Load failures arrive as "error" events; only the autoplay refusal needs handling here.
      if (seq !== trackSeq || !e || e.name !== "NotAllowedError") return;
      blocked = true;
      playing = false;
      emit();
    }));
  }

  function stopFiles(secs) {
    track = "";
    if (!audio) return;
    fade(0, secs, () => {
      if (mode !== "files") audio.pause();
    });
  }

  // ---- start and stop ----

  function apply() {
    if (restartTimer) return;
    const should = wanted && (!ducked || inGame);
    const want = should ? (ownTracks() ? "files" : "gen") : "";
    if (want === mode) return;
    const prev = mode;
    mode = want;
    playing = false;
    if (prev === "files") stopFiles(1.5);
    if (want === "files") {
      stopGen(0.5);
      playTrack();
    } else if (want === "gen") {
      startGen();
    } else if (prev === "gen") {
      stopGen(1.8);
    }
    emit();
  }

  function restart() {
    if (mode === "files") stopFiles(0.6);
    else stopGen(0.6);
    mode = "";
    playing = false;
    emit();
    clearTimeout(restartTimer);
    restartTimer = setTimeout(safe(() => {
      restartTimer = 0;
      apply();
    }), 700);
  }

  return {
    setWant: safe((on) => {
      wanted = !!on;
      apply();
      emit();
    }),
    setVolume: safe((v) => {
      v = Number(v);
      if (!Number.isFinite(v)) return;
      volume = Math.min(1, Math.max(0, v));
      if (!playing) return;
      if (mode === "gen") {
        rampMaster(volume, 0.4);
      } else if (mode === "files") {
        clearInterval(fadeTimer);
        audio.volume = volume;
      }
    }),
    duck: safe((on) => {
      ducked = !!on;
      apply();
    }),
    kick: safe(() => {
      if (playing) return;
      if (mode === "gen") startGen();
      else if (mode === "files" && blocked) playTrack();
    }),
    configure: safe((m) => {
      m = m || {};
      const wasOwn = ownTracks();
      inGame = !!m.inGame;
      source = m.source === "files" ? "files" : "gen";
      tracks = Array.isArray(m.tracks) ? m.tracks.filter((t) => typeof t === "string" && t) : [];
      if (order.some((t) => !tracks.includes(t))) {
        order = shuffle(tracks);
        pos = 0;
      }
      const newStyle = MOODS[m.style] ? m.style : "calm";
      if (newStyle !== style) {
        style = newStyle;
        bar = 0;
        if (ctx) setMood();
      }
      if (configured && mode && ownTracks() !== wasOwn) restart();
      else apply();
      configured = true;
    }),
    next: safe(() => {
      if (mode !== "files") return;
      const seq = ++trackSeq;
      fade(0, 0.6, () => {
        if (seq === trackSeq && mode === "files") playTrack();
      });
    }),
    get on() {
      return wanted;
    },
    get audible() {
      return playing;
    },
    get track() {
      return track;
    },
    get wanted() {
      return wanted;
    },
  };
}
