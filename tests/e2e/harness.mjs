// Shared machinery of the browser tests: a real launcher process on a temporary data folder,
// its outside services faked by tavro_e2e_services, and headless Debian chromium driven
// through playwright-core. Test files run under `node --test`; ctest passes the paths of the
// built programs in TAVRO_LAUNCHER_EXE and TAVRO_E2E_SERVICES.
//
// When a test fails, the tail of every running launcher's log and a screenshot of every page
// the test opened are written out; pages opened in a test are closed when it ends.
import { spawn } from 'node:child_process';
import { existsSync, readdirSync, readlinkSync, realpathSync, rmSync } from 'node:fs';
import { mkdir, mkdtemp, readFile, rm, writeFile } from 'node:fs/promises';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { after, afterEach, before } from 'node:test';
import { fileURLToPath } from 'node:url';

import { CHROMIUM, CHROMIUM_ARGS } from './chromium.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));

let chromium;
try {
  ({ chromium } = await import('playwright-core'));
} catch (e) {
  throw new Error(
    `playwright-core is not installed in ${path.join(here, 'node_modules')} (${e.code ?? e.message}); ` +
      'run scripts/setup.sh to install it');
}

const START_TIMEOUT_MS = 30_000;
const API_TIMEOUT_MS = 30_000;
const STOP_TIMEOUT_MS = 10_000;
// Waits on the page are bounded well below the ctest timeout so a missing element fails
// its own test instead of the whole file.
const PAGE_TIMEOUT_MS = 15_000;
const LOG_TAIL_LINES = 60;

export const artifactsDir = process.env.TAVRO_E2E_ARTIFACTS || path.resolve(here, '../../build/e2e-artifacts');

function requiredEnv(name) {
  const v = process.env[name];
  if (!v) throw new Error(`${name} is not set; run the browser tests through ctest (ctest -L browser)`);
  return v;
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Child processes still alive and data folders not yet removed, cleaned up if this process
// ends without stopping them.
const children = new Set();
const roots = new Set();
process.on('exit', () => {
  for (const c of children) c.kill('SIGKILL');
  for (const root of roots) {
    killProcessesInside(root);
    rmSync(root, { recursive: true, force: true });
  }
});

// The last `max` lines a stream wrote, for failure reports.
function lineTail(stream, max = LOG_TAIL_LINES) {
  const lines = [];
  let partial = '';
  stream.setEncoding('utf8');
  stream.on('data', (chunk) => {
    const parts = (partial + chunk).split('\n');
    partial = parts.pop();
    lines.push(...parts);
    if (lines.length > max) lines.splice(0, lines.length - max);
  });
  return () => (partial ? [...lines, partial] : lines).join('\n');
}

function exited(child) {
  // No pid: it never started.
  if (child.pid === undefined || child.exitCode !== null || child.signalCode !== null) return Promise.resolve();
  return new Promise((resolve) => child.once('exit', resolve));
}

async function endChild(child, signal) {
  if (child.exitCode === null && child.signalCode === null) child.kill(signal);
  const timer = setTimeout(() => child.kill('SIGKILL'), STOP_TIMEOUT_MS);
  await exited(child);
  clearTimeout(timer);
  children.delete(child);
}

function startServices(dataDir) {
  const exe = requiredEnv('TAVRO_E2E_SERVICES');
  const child = spawn(exe, [dataDir], { stdio: ['pipe', 'pipe', 'pipe'] });
  children.add(child);
  const stderr = lineTail(child.stderr);
  return new Promise((resolve, reject) => {
    let out = '';
    const fail = (why) => {
      child.kill('SIGKILL');
      reject(new Error(`${exe}: ${why}\n${stderr()}`));
    };
    const timer = setTimeout(() => fail('no "ready" line in time'), START_TIMEOUT_MS);
    child.once('error', (e) => fail(e.message));
    child.once('exit', (code, sig) => fail(`exited (${code ?? sig}) before it was ready`));
    child.stdout.setEncoding('utf8');
    child.stdout.on('data', (chunk) => {
      out += chunk;
      const m = /^ready (\d+)$/m.exec(out);
      if (!m) return;
      clearTimeout(timer);
      child.removeAllListeners('exit');
      child.removeAllListeners('error');
      resolve({ child, port: Number(m[1]), stderr });
    });
  });
}

// A loopback port nobody listens on right now. Another program may take it before the
// launcher binds it; the launcher then picks another and records it in settings.json,
// which is where startLauncher reads the port from.
function freePort() {
  return new Promise((resolve, reject) => {
    const srv = net.createServer();
    srv.once('error', reject);
    srv.listen(0, '127.0.0.1', () => {
      const { port } = srv.address();
      srv.close(() => resolve(port));
    });
  });
}

// The home folder of the Java on this machine: JAVA_HOME, else the one `java` on PATH
// resolves to (…/bin/java, two levels up). Empty when there is none.
export function machineJavaHome() {
  if (process.env.JAVA_HOME) return process.env.JAVA_HOME;
  for (const dir of (process.env.PATH || '').split(path.delimiter)) {
    const candidate = path.join(dir || '.', 'java');
    if (existsSync(candidate)) return path.dirname(path.dirname(realpathSync(candidate)));
  }
  return '';
}

// Where the launcher keeps the game folder of an instance; a test writes fake-game.txt there
// to tell the fake game what to do ("wait", "exit 3", ...).
export function instanceGameDir(dataDir, instanceId) {
  return path.join(dataDir, 'instances', instanceId, 'minecraft');
}

async function readJsonFile(file) {
  try {
    return JSON.parse(await readFile(file, 'utf8'));
  } catch {
    return null;
  }
}

async function fileTail(file, max = LOG_TAIL_LINES) {
  try {
    return (await readFile(file, 'utf8')).trimEnd().split('\n').slice(-max).join('\n');
  } catch (e) {
    return `(${e.code ?? e.message})`;
  }
}

// Ends the processes whose working folder is inside `root`: games and servers the launcher
// started there, which by design outlive it.
function killProcessesInside(root) {
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const cwd = readlinkSync(`/proc/${entry}/cwd`);
      if (cwd === root || cwd.startsWith(root + path.sep)) process.kill(Number(entry), 'SIGKILL');
    } catch {
      // gone already, or not ours to look at
    }
  }
}

const launchers = new Set();

// Starts the fake services and a real launcher on a fresh temporary data folder and waits
// until the launcher answers /api/ping.
//   opts.settings: extra settings.json keys; javaPath defaults to machineJavaHome() so
//                  instances launch the fake game with this machine's Java.
//   opts.env:      extra environment variables for the launcher.
export async function startLauncher(opts = {}) {
  const exe = requiredEnv('TAVRO_LAUNCHER_EXE');
  const root = realpathSync(await mkdtemp(path.join(os.tmpdir(), 'tavro e2e тест-')));
  roots.add(root);
  const dataDir = path.join(root, 'data');
  const home = path.join(root, 'home');
  await mkdir(dataDir);
  await mkdir(home);

  let services;
  let child;
  let output = () => '';
  const launcherLog = path.join(dataDir, 'logs', 'launcher.log');
  const report = async () =>
    `--- ${launcherLog} (tail)\n${await fileTail(launcherLog)}\n` +
    `--- launcher output (tail)\n${output()}\n` +
    `--- services stderr (tail)\n${services ? services.stderr() : ''}`;

  const settingsFile = path.join(dataDir, 'settings.json');
  let port = 0;
  let token = '';
  const api = async (method, apiPath, body) => {
    const res = await fetch(`http://127.0.0.1:${port}${apiPath}`, {
      method,
      headers: body === undefined ? { 'X-Token': token } : { 'X-Token': token, 'Content-Type': 'application/json' },
      body: body === undefined ? undefined : JSON.stringify(body),
      signal: AbortSignal.timeout(API_TIMEOUT_MS),
    });
    const text = await res.text();
    try {
      return JSON.parse(text);
    } catch {
      return text;
    }
  };

  let stopped = false;
  const handle = {
    dataDir,
    get url() {
      return `http://127.0.0.1:${port}`;
    },
    get port() {
      return port;
    },
    get token() {
      return token;
    },
    api,
    report,
    async stop() {
      if (stopped) return;
      stopped = true;
      launchers.delete(handle);
      if (child) {
        // Games outlive the launcher on purpose, so they are ended through the API first;
        // quitting lets the launcher stop its servers itself.
        try {
          const state = await api('GET', '/api/state');
          for (const g of state.games ?? []) if (g.running) await api('POST', `/api/instances/${g.instanceId}/kill`);
          await api('POST', '/api/quit');
        } catch {
          // not answering any more; the signals below end it
        }
        await endChild(child, 'SIGTERM');
      }
      killProcessesInside(root);
      if (services) {
        services.child.stdin.end();
        await endChild(services.child, 'SIGTERM');
      }
      await rm(root, { recursive: true, force: true, maxRetries: 3 });
      roots.delete(root);
    },
  };

  try {
    services = await startServices(dataDir);
    const settings = { port: await freePort(), javaPath: machineJavaHome(), ...opts.settings };
    await writeFile(settingsFile, JSON.stringify(settings, null, 2));

    const env = { ...process.env, TAVRO_DATA: dataDir, TAVRO_NO_WINDOW: '1', HOME: home, ...opts.env };
    delete env.XDG_CONFIG_HOME;
    child = spawn(exe, [], { env, stdio: ['ignore', 'pipe', 'pipe'] });
    children.add(child);
    let spawnError;
    child.once('error', (e) => (spawnError = e));
    const stdout = lineTail(child.stdout);
    const stderr = lineTail(child.stderr);
    output = () => [stdout(), stderr()].filter(Boolean).join('\n');
    launchers.add(handle);

    // The launcher writes the token (and the port it really bound) into settings.json
    // before it answers; the file is replaced atomically, so a read sees old or new.
    const deadline = Date.now() + START_TIMEOUT_MS;
    for (;;) {
      if (spawnError) throw new Error(`${exe}: ${spawnError.message}`);
      if (child.exitCode !== null || child.signalCode !== null)
        throw new Error(`launcher exited (${child.exitCode ?? child.signalCode}) during start`);
      if (Date.now() > deadline) throw new Error('launcher did not answer /api/ping in time');
      const s = await readJsonFile(settingsFile);
      if (s?.token && s?.port) {
        port = s.port;
        token = s.token;
        try {
          const res = await fetch(`http://127.0.0.1:${port}/api/ping`, {
            headers: { 'X-Token': token },
            signal: AbortSignal.timeout(API_TIMEOUT_MS),
          });
          if (res.ok) break;
        } catch {
          // not listening yet
        }
      }
      await sleep(100);
    }
    return handle;
  } catch (e) {
    const details = await report();
    await handle.stop();
    throw new Error(`${e.message}\n${details}`);
  }
}

export function openBrowser({ args = [] } = {}) {
  return chromium.launch({ executablePath: CHROMIUM, args: [...CHROMIUM_ARGS, ...args] });
}

// Console errors and uncaught exceptions of each page; pages opened by the running test.
const pageErrors = new WeakMap();
const openPages = new Set();

// A page in a context of its own (empty storage) with the given viewport.
export async function newPage(browser, { width = 1280, height = 820 } = {}) {
  const context = await browser.newContext({ viewport: { width, height } });
  context.setDefaultTimeout(PAGE_TIMEOUT_MS);
  const page = await context.newPage();
  const errors = [];
  pageErrors.set(page, errors);
  page.on('console', (msg) => {
    if (msg.type() !== 'error') return;
    const where = msg.location().url;
    // The browser logs every refused API call; the page shows those refusals itself, and the
    // tests check what it shows. Failed page files (scripts, fonts, icons) still count.
    if (/^Failed to load resource/.test(msg.text()) && where && new URL(where).pathname.startsWith('/api/')) return;
    errors.push(`console error: ${msg.text()}${where ? ` (${where})` : ''}`);
  });
  page.on('pageerror', (err) => errors.push(`uncaught: ${err.stack || err.message}`));
  openPages.add(page);
  return page;
}

// Fails on any console error or uncaught exception the page had, except those matching one
// of `allow` (regular expressions), e.g. the browser's own line about an expected 401.
export function assertNoConsoleErrors(page, { allow = [] } = {}) {
  const errors = (pageErrors.get(page) ?? []).filter((e) => !allow.some((re) => re.test(e)));
  if (errors.length) throw new Error(`the page reported errors:\n${errors.join('\n')}`);
}

// Saves what the page shows as <artefacts>/<name>, e.g. "play-1280.png"; returns the path.
export async function screenshot(page, name) {
  await mkdir(artifactsDir, { recursive: true });
  const file = path.join(artifactsDir, name);
  await page.screenshot({ path: file, animations: 'disabled' });
  return file;
}

function fileSafe(name) {
  return name.replace(/[^\p{L}\p{N}._-]+/gu, '-').replace(/^-+|-+$/g, '');
}

afterEach(async (t) => {
  const pages = [...openPages];
  openPages.clear();
  if (!t.passed) {
    for (const [i, page] of pages.entries()) {
      if (page.isClosed()) continue;
      const name = `failed-${fileSafe(t.name)}${pages.length > 1 ? `-${i + 1}` : ''}.png`;
      try {
        console.log(`screenshot of the failed page: ${await screenshot(page, name)}`);
      } catch (e) {
        console.log(`no screenshot of the failed page: ${e.message}`);
      }
    }
    for (const l of launchers) console.log(`launcher on ${l.dataDir}:\n${await l.report()}`);
  }
  for (const page of pages) {
    // Route handlers still waiting on an answer must not fail after their page is gone.
    await page.unrouteAll({ behavior: 'ignoreErrors' }).catch(() => {});
    await page.context().close().catch(() => {});
  }
});

// Opens `route` (as in the address after "#/", e.g. "settings" or "instance/<id>?tab=log") in a
// new page with the launcher's token and waits until the page is drawn into #main.
export async function openRoute(env, route, size) {
  const page = await newPage(env.browser, size);
  await page.goto(`${env.launcher.url}/?t=${env.launcher.token}#/${route}`);
  await page.locator(`#main [data-page="${route.split(/[/?]/)[0]}"]`).waitFor();
  return page;
}

// Answers `method` requests matching `glob` with `answer` (an object, or a function of the
// request returning one) in place of the launcher.
export async function fake(page, method, glob, answer) {
  await page.route(glob, async (route) => {
    if (route.request().method() !== method) return route.fallback();
    await route.fulfill({ json: typeof answer === 'function' ? answer(route.request()) : answer });
  });
}

// Serves the launcher's real state answers with `change` applied to each.
export async function patchState(page, change) {
  await page.route('**/api/state', async (route) => {
    const res = await route.fetch();
    await route.fulfill({ response: res, json: change(await res.json()) });
  });
}

// Picks `files` in the file dialog that a click on `button` opens.
export async function chooseFiles(page, button, files) {
  const [chooser] = await Promise.all([page.waitForEvent('filechooser'), button.click()]);
  await chooser.setFiles(files);
}

export const cssVar = (page, name) =>
  page.evaluate((n) => getComputedStyle(document.documentElement).getPropertyValue(n).trim(), name);

// Waits until the launcher's settings hold every key of `want` with its value.
export async function waitForSettings(launcher, want) {
  for (let i = 0; i < 50; i++) {
    const { settings } = await launcher.api('GET', '/api/settings');
    if (Object.entries(want).every(([k, v]) => settings[k] === v)) return;
    await sleep(100);
  }
  throw new Error(`settings never became ${JSON.stringify(want)}`);
}

// A Fabric instance named `name`: made vanilla (the fake services serve no loader), then given its
// loader in its record, which is all the pages and the catalogue look at. Returns its view.
export async function fabricInstance(launcher, name) {
  const { instance, taskId } = await launcher.api('POST', '/api/instances', { name, mcVersion: '1.20.1', loader: 'vanilla', loaderVersion: '' });
  await waitForTask(launcher, taskId);
  const file = path.join(launcher.dataDir, 'instances', instance.id, 'instance.json');
  const record = JSON.parse(await readFile(file, 'utf8'));
  await writeFile(file, JSON.stringify({ ...record, loader: 'fabric', loaderVersion: '0.15.11' }, null, 2));
  return instance;
}

// Waits until the launcher's task `id` has ended and returns it.
export async function waitForTask(launcher, id, timeoutMs = 60_000) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const task = await launcher.api('GET', `/api/tasks/${encodeURIComponent(id)}`);
    if (task.status !== 'running') return task;
    if (Date.now() > deadline) throw new Error(`task ${id} still running: ${task.message}`);
    await sleep(100);
  }
}

// One launcher and one browser for all tests of a file: the returned object's `launcher` and
// `browser` are set before the first test and stopped after the last.
export function useLauncherAndBrowser(launcherOpts = {}, browserOpts = {}) {
  const env = { launcher: null, browser: null };
  before(async () => {
    env.launcher = await startLauncher(launcherOpts);
    env.browser = await openBrowser(browserOpts);
  });
  after(async () => {
    await env.browser?.close();
    await env.launcher?.stop();
  });
  return env;
}
