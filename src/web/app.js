// Placeholder client: checks that the API answers with the token from the address.
(async () => {
  const token = new URLSearchParams(location.search).get("t") || "";
  const el = document.getElementById("app");
  try {
    const r = await fetch("/api/ping", { headers: { "X-Token": token } });
    const info = await r.json();
    el.textContent = r.ok ? `${info.app} ${info.version}` : info.error;
  } catch (e) {
    el.textContent = String(e);
  }
})();
