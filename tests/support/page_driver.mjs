// Drives the web page in headless Chromium for the browser tests, one command a line on stdin,
// each answered on stdout by "ok N" and N lines of data, or "fail MESSAGE":
//   open URL          starts the browser (once) and opens the page in a new tab, the tab the
//                     commands after it act on
//   tab N             the commands after it act on the Nth tab opened (from 1), a visitor of its own
//   wait SECONDS TEXT waits until the terminal shows TEXT; data: its rows
//   rows              the terminal's rows as text
//   type TEXT         types TEXT on the keyboard
//   press KEY         presses a key (ArrowUp, Enter, F9 ...)
//   status SECONDS TEXT  waits until the line under the terminal reads TEXT
//   screenshot PATH   a PNG of the tab
//   close             closes the tab, as a caller closing it
// The browser is Chromium from PATH or $SLX_CHROMIUM; puppeteer-core is found in the npm
// directory given as the first argument. At the end of stdin the browser is closed.
import { createRequire } from 'node:module';
import { accessSync, constants, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import readline from 'node:readline';

const require = createRequire(path.join(path.resolve(process.argv[2]), 'package.json'));
const puppeteer = require('puppeteer-core');

function findBrowser() {
  if (process.env.SLX_CHROMIUM) return process.env.SLX_CHROMIUM;
  for (const dir of (process.env.PATH || '').split(':')) {
    for (const name of ['chromium', 'chromium-browser']) {
      const file = path.join(dir || '.', name);
      try {
        accessSync(file, constants.X_OK);
        return file;
      } catch {}
    }
  }
  throw new Error('no chromium on PATH (or set SLX_CHROMIUM to the browser)');
}

let browser = null, page = null, profile = null;
const tabs = [];

async function open(url) {
  if (!browser) {
    profile = mkdtempSync(path.join(tmpdir(), 'slx-chromium-'));
    const args = ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
                  '--disable-component-update', '--disable-sync', '--enable-unsafe-swiftshader'];
    // Chromium refuses to start as root with its sandbox; only then is it switched off.
    if (process.getuid?.() === 0) args.push('--no-sandbox');
    browser = await puppeteer.launch({ executablePath: findBrowser(), headless: true, args, userDataDir: profile,
                                       defaultViewport: { width: 1024, height: 768 } });
  }
  page = await browser.newPage();
  tabs.push(page);
  await page.goto(url, { waitUntil: 'load' });
  await page.waitForFunction(() => window.slxTerminal !== undefined, { timeout: 10000 });
  return [];
}

function rows() {
  return page.evaluate(() => {
    const buffer = window.slxTerminal.buffer.active;
    const out = [];
    for (let y = 0; y < window.slxTerminal.rows; ++y) out.push(buffer.getLine(buffer.viewportY + y).translateToString(true));
    return out;
  });
}

async function waitFor(seconds, check) {
  const until = Date.now() + seconds * 1000;
  for (;;) {
    if (await check()) return;
    if (Date.now() > until) throw new Error('not within ' + seconds + ' s');
    await new Promise((r) => setTimeout(r, 20));
  }
}

const commands = {
  open: (url) => open(url),
  async tab(n) {
    page = tabs[Number(n) - 1];
    if (!page || page.isClosed()) throw new Error('no tab ' + n);
    return [];
  },
  rows: () => rows(),
  async wait(arg) {
    const [seconds, ...words] = arg.split(' ');
    const text = words.join(' ');
    let last = [];
    try {
      await waitFor(Number(seconds), async () => (last = await rows()).some((r) => r.includes(text)));
    } catch (e) {
      throw new Error('the terminal did not show "' + text + '" (' + e.message + '): ' + JSON.stringify(last));
    }
    return last;
  },
  async status(arg) {
    const [seconds, ...words] = arg.split(' ');
    const text = words.join(' ');
    let last = '';
    try {
      await waitFor(Number(seconds), async () => (last = await page.$eval('#status', (e) => e.textContent)) === text);
    } catch (e) {
      throw new Error('the status read "' + last + '", not "' + text + '"');
    }
    return [last];
  },
  async type(text) {
    await page.keyboard.type(text);
    return [];
  },
  async press(key) {
    await page.keyboard.press(key);
    return [];
  },
  async screenshot(file) {
    await page.screenshot({ path: file });
    return [];
  },
  async close() {
    await page.close();
    page = null;
    return [];
  },
};

async function finish() {
  if (browser) await browser.close().catch(() => {});
  if (profile) rmSync(profile, { recursive: true, force: true });
}

const input = readline.createInterface({ input: process.stdin });
const queue = [];
let busy = false;
async function run() {
  if (busy) return;
  busy = true;
  while (queue.length) {
    const line = queue.shift();
    const space = line.indexOf(' ');
    const verb = space < 0 ? line : line.slice(0, space);
    const arg = space < 0 ? '' : line.slice(space + 1);
    try {
      if (!commands[verb]) throw new Error('unknown command ' + verb);
      const data = await commands[verb](arg);
      process.stdout.write('ok ' + data.length + '\n' + data.map((d) => d + '\n').join(''));
    } catch (e) {
      process.stdout.write('fail ' + String(e.message || e).replace(/\n/g, ' ') + '\n');
    }
  }
  busy = false;
}
input.on('line', (line) => {
  queue.push(line);
  run();
});
input.on('close', async () => {
  while (busy || queue.length) await new Promise((r) => setTimeout(r, 10));
  await finish();
  process.exit(0);
});
