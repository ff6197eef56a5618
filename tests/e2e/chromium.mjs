// How the browser tests and bench/web_load.mjs start Debian's chromium.
export const CHROMIUM = '/usr/bin/chromium';

// Every new window of this chromium otherwise loads the address bar's popup, two pages of its own
// made of some two hundred script files, beside the page under test.
export const CHROMIUM_ARGS = ['--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
  '--disable-background-networking', '--disable-component-update', '--disable-sync',
  '--disable-features=WebUIOmniboxPopup,WebUIOmniboxAimPopup,PreloadTopChromeWebUI'];
