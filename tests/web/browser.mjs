// Headless Chromium driven over the DevTools protocol on a pipe (no packages:
// node's own child_process and zlib), and the PNG reading and writing the page
// test and the benchmark need.
import { spawn, execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import zlib from 'node:zlib';

export function findChromium() {
  for (const name of [process.env.CHROMIUM, 'chromium', 'chromium-browser', 'google-chrome']) {
    if (!name) continue;
    try {
      return execFileSync('sh', ['-c', `command -v "${name}"`], { encoding: 'utf8' }).trim();
    } catch { /* next */ }
  }
  throw new Error('no Chromium found (scripts/install-deps.sh test installs it)');
}

// One browser with one page; send() returns the command's result. CHROMIUM_FLAGS
// adds flags (e.g. --js-flags=--no-liftoff to measure without the baseline compiler).
export async function openBrowser() {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'msx-web-chromium-'));
  const child = spawn(findChromium(), [
    '--headless=new', '--no-sandbox', '--disable-gpu', '--no-first-run', '--no-default-browser-check',
    '--force-color-profile=srgb', '--remote-debugging-pipe', `--user-data-dir=${profile}`,
    ...(process.env.CHROMIUM_FLAGS ? process.env.CHROMIUM_FLAGS.split(' ') : []), 'about:blank',
  ], { stdio: ['ignore', 'ignore', 'pipe', 'pipe', 'pipe'] });
  let stderr = '';
  child.stderr.on('data', (d) => { stderr += d; });
  const toBrowser = child.stdio[3], fromBrowser = child.stdio[4];
  let nextId = 1, buffer = '';
  const waiting = new Map();
  const listeners = [];
  fromBrowser.on('data', (chunk) => {
    buffer += chunk;
    let end;
    while ((end = buffer.indexOf('\0')) >= 0) {
      const message = JSON.parse(buffer.slice(0, end));
      buffer = buffer.slice(end + 1);
      if (message.id && waiting.has(message.id)) {
        const { resolve, reject, method } = waiting.get(message.id);
        waiting.delete(message.id);
        if (message.error) reject(new Error(`${method}: ${message.error.message}`));
        else resolve(message.result);
      } else if (message.method) {
        for (const listener of [...listeners]) listener(message);
      }
    }
  });
  const exited = new Promise((resolve) => child.on('exit', resolve));
  const raw = (method, params = {}, sessionId) => new Promise((resolve, reject) => {
    const id = nextId++;
    waiting.set(id, { resolve, reject, method });
    toBrowser.write(JSON.stringify({ id, method, params, ...(sessionId ? { sessionId } : {}) }) + '\0');
  });
  const { targetId } = await raw('Target.createTarget', { url: 'about:blank' });
  const { sessionId } = await raw('Target.attachToTarget', { targetId, flatten: true });
  const browser = {
    send: (method, params) => raw(method, params, sessionId),
    browserSend: (method, params) => raw(method, params),
    // The next event of this name (and matching `test`), within `ms`.
    event(method, test = () => true, ms = 90000) {  // generous: a loaded machine is slow, never wrong
      return new Promise((resolve, reject) => {
        const timer = setTimeout(() => { remove(); reject(new Error(`no ${method} within ${ms} ms`)); }, ms);
        const listener = (m) => { if (m.method === method && test(m.params)) { remove(); clearTimeout(timer); resolve(m.params); } };
        const remove = () => listeners.splice(listeners.indexOf(listener), 1);
        listeners.push(listener);
      });
    },
    on(listener) { listeners.push(listener); },
    async evaluate(expression) {
      const r = await raw('Runtime.evaluate', { expression, awaitPromise: true, returnByValue: true, userGesture: true }, sessionId);
      if (r.exceptionDetails) throw new Error(`${expression}: ${r.exceptionDetails.exception?.description || r.exceptionDetails.text}`);
      return r.result.value;
    },
    // Polls until the expression is true, within `ms`.
    async until(expression, ms = 90000) {
      const end = Date.now() + ms;
      while (Date.now() < end) {
        if (await browser.evaluate(expression)) return;
        await new Promise((r) => setTimeout(r, 10));
      }
      throw new Error(`not within ${ms} ms: ${expression}`);
    },
    async close() {
      try { await raw('Browser.close'); } catch { /* gone already */ }
      await Promise.race([exited, new Promise((r) => setTimeout(r, 3000))]);
      if (child.exitCode === null) child.kill('SIGKILL');
      fs.rmSync(profile, { recursive: true, force: true });
    },
    stderr: () => stderr,
  };
  await browser.send('Page.enable');
  await browser.send('Runtime.enable');
  await browser.send('Emulation.setDeviceMetricsOverride', { width: 1600, height: 1400, deviceScaleFactor: 1, mobile: false });
  return browser;
}

// The page from file://, once its converter has loaded.
export async function openPage(browser, page) {
  await browser.send('Page.navigate', { url: 'file://' + path.resolve(page) });
  await browser.until("window.pageState === 'ready' || window.pageState === 'error'");
  const state = await browser.evaluate('window.pageState');
  if (state !== 'ready') throw new Error(`the page did not load: ${await browser.evaluate("document.getElementById('status').textContent")}`);
}

// Chooses the file through the page's real file input.
export async function chooseFile(browser, file) {
  const { root } = await browser.send('DOM.getDocument', {});
  const { nodeId } = await browser.send('DOM.querySelector', { nodeId: root.nodeId, selector: '#picture' });
  await browser.evaluate("window.pageState = 'choosing'");
  await browser.send('DOM.setFileInputFiles', { nodeId, files: [path.resolve(file)] });
}

export async function settled(browser, ms = 30000) {
  await browser.until("window.pageState === 'done' || window.pageState === 'error'", ms);
  return { state: await browser.evaluate('window.pageState'), text: await browser.evaluate("document.getElementById('status').textContent") };
}

// --- PNG ---

const SIGNATURE = Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);

function crc32(bytes) {
  let c = ~0;
  for (const b of bytes) {
    c ^= b;
    for (let k = 0; k < 8; ++k) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  }
  return ~c >>> 0;
}

function chunk(type, data) {
  const head = Buffer.alloc(8);
  head.writeUInt32BE(data.length, 0);
  head.write(type, 4, 'latin1');
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(Buffer.concat([head.subarray(4), data])), 0);
  return Buffer.concat([head, data, crc]);
}

// An 8-bit RGB PNG of width x height from rgb (3 bytes a pixel, top line first;
// 4 with alpha when `channels` is 4).
export function writePng(width, height, rgb, channels = 3) {
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header.set([8, channels === 4 ? 6 : 2, 0, 0, 0], 8);
  const stride = channels * width;
  const rows = Buffer.alloc((stride + 1) * height);
  for (let y = 0; y < height; ++y) rgb.copy(rows, y * (stride + 1) + 1, stride * y, stride * (y + 1));
  return Buffer.concat([SIGNATURE, chunk('IHDR', header), chunk('IDAT', zlib.deflateSync(rows)), chunk('IEND', Buffer.alloc(0))]);
}

// {width, height, rgb} of an 8-bit RGB or RGBA PNG, not interlaced (alpha dropped).
export function readPng(file) {
  if (!file.subarray(0, 8).equals(SIGNATURE)) throw new Error('not a PNG');
  let at = 8, width = 0, height = 0, type = 0;
  const idat = [];
  while (at < file.length) {
    const length = file.readUInt32BE(at), name = file.toString('latin1', at + 4, at + 8);
    const data = file.subarray(at + 8, at + 8 + length);
    if (name === 'IHDR') {
      width = data.readUInt32BE(0); height = data.readUInt32BE(4); type = data[9];
      if (data[8] !== 8 || (type !== 2 && type !== 6) || data[12] !== 0) throw new Error('a PNG kind not read here');
    }
    if (name === 'IDAT') idat.push(data);
    at += 12 + length;
  }
  const bpp = type === 6 ? 4 : 3, stride = bpp * width;
  const raw = zlib.inflateSync(Buffer.concat(idat));
  const out = Buffer.alloc(stride * height);
  for (let y = 0; y < height; ++y) {
    const filter = raw[y * (stride + 1)], line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    for (let i = 0; i < stride; ++i) {
      const a = i >= bpp ? out[y * stride + i - bpp] : 0, b = y > 0 ? out[(y - 1) * stride + i] : 0;
      const c = i >= bpp && y > 0 ? out[(y - 1) * stride + i - bpp] : 0;
      const p = a + b - c, pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
      const predicted = [0, a, b, (a + b) >> 1, pa <= pb && pa <= pc ? a : pb <= pc ? b : c][filter];
      out[y * stride + i] = (line[i] + predicted) & 255;
    }
  }
  const rgb = Buffer.alloc(3 * width * height);
  for (let p = 0; p < width * height; ++p) out.copy(rgb, 3 * p, bpp * p, bpp * p + 3);
  return { width, height, rgb };
}

// A photo-like picture: smooth colour ramps, a few shapes, and noise from a fixed seed.
export function photoLike(width, height, seed) {
  const rgb = Buffer.alloc(3 * width * height);
  let state = seed >>> 0;
  const random = () => { state = (Math.imul(state, 1664525) + 1013904223) >>> 0; return state >>> 24; };
  for (let y = 0; y < height; ++y) {
    for (let x = 0; x < width; ++x) {
      const inDisc = (x - width / 3) ** 2 + (y - height / 2) ** 2 < (height / 4) ** 2;
      const i = 3 * (y * width + x), n = (random() >> 4) - 8;
      rgb[i] = Math.max(0, Math.min(255, (inDisc ? 230 : (255 * x) / width) + n));
      rgb[i + 1] = Math.max(0, Math.min(255, (inDisc ? 180 : (255 * y) / height) + n));
      rgb[i + 2] = Math.max(0, Math.min(255, (x > (2 * width) / 3 ? 40 : 160 + 90 * Math.sin(x / 17 + y / 23)) + n));
    }
  }
  return rgb;
}
