// Translation layer: the interface is written in Russian; English comes from an exact-match
// dictionary first, then from ordered pattern rules for texts that carry names and numbers.
"use strict";

const TavroI18n = (() => {
  let lang = localStorage.getItem("tavro-lang") === "en" ? "en" : "ru";
  document.documentElement.lang = lang;

  const DICT = {
//@dict
  };

  // First match wins, so specific rules come before general ones.
  const RULES = [
//@rules
  ];

  const CYRILLIC = /[\u0400-\u04FF]/;

  function tr(text) {
    if (lang === "ru" || text == null) return text;
    const s = String(text);
    if (Object.prototype.hasOwnProperty.call(DICT, s)) return DICT[s];
    if (!CYRILLIC.test(s)) return s;
    for (const [re, to] of RULES) {
      if (re.test(s)) return s.replace(re, to);
    }
    return s;
  }

  function setLang(next) {
    next = next === "en" ? "en" : "ru";
    const changed = next !== lang;
    lang = next;
    document.documentElement.lang = lang;
    localStorage.setItem("tavro-lang", lang);
    return changed;
  }

  return { tr, getLang: () => lang, setLang };
})();
