// What the page tests share: a static server for the site on 127.0.0.1, the
// system's Chromium started headless through puppeteer-core, and reading
// the picture back from the page's canvas.
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, statSync } from 'node:fs';
import { createServer } from 'node:http';
import { tmpdir } from 'node:os';
import { extname, join, normalize, resolve } from 'node:path';
import puppeteer from 'puppeteer-core';

const types = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript',
  '.mjs': 'text/javascript',
  '.css': 'text/css',
  '.wasm': 'application/wasm',
  '.png': 'image/png',
};

// Serves `root` as any static host would: files only, no special headers.
export function serve(root) {
  const server = createServer((request, response) => {
    const path = normalize(decodeURIComponent(new URL(request.url, 'http://x').pathname));
    const file = join(root, path === '/' ? 'index.html' : path);
    try {
      if (!file.startsWith(root) || !statSync(file).isFile()) throw new Error('not a file');
      response.writeHead(200, { 'Content-Type': types[extname(file)] || 'application/octet-stream' });
      response.end(readFileSync(file));
    } catch {
      response.writeHead(404);
      response.end('not found');
    }
  });
  return new Promise((resolve) => {
    server.listen(0, '127.0.0.1', () => {
      resolve({ url: `http://127.0.0.1:${server.address().port}/`, close: () => server.close() });
    });
  });
}

function systemChromium() {
  for (const name of ['chromium', 'chromium-browser']) {
    try {
      return execFileSync('sh', ['-c', `command -v ${name}`]).toString().trim();
    } catch {
      // not this one
    }
  }
  throw new Error('no chromium on PATH (tools/setup installs Debian\'s)');
}

export async function launch() {
  const profile = mkdtempSync(join(tmpdir(), 'arena-web-profile-'));
  const args = [
    '--headless', '--disable-gpu', '--disable-quic', '--no-first-run',
    '--disable-background-networking', '--disable-component-update', '--disable-sync',
    '--disable-background-timer-throttling', '--disable-renderer-backgrounding',
    '--window-size=1280,800', `--user-data-dir=${profile}`,
  ];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  const browser = await puppeteer.launch({
    executablePath: systemChromium(), headless: true, args, userDataDir: profile,
    defaultViewport: { width: 1280, height: 800 },
  });
  const close = browser.close.bind(browser);
  browser.close = async () => {
    await close();
    rmSync(profile, { recursive: true, force: true });
  };
  return browser;
}

// Serves `siteDir`, runs `body(browser, site)` in a fresh headless
// Chromium and ends the process: status 0, or 1 with "FAILED: why" on
// standard error when `body` throws.
export async function runInBrowser(siteDir, body) {
  const site = await serve(resolve(siteDir));
  const browser = await launch();
  let status = 0;
  try {
    await body(browser, site);
  } catch (error) {
    console.error(`FAILED: ${error.message}`);
    status = 1;
  } finally {
    await browser.close();
    site.close();
  }
  process.exit(status);
}

// Opens `page` (a file of the site) and waits until the program runs and its
// first picture is on the canvas.
export async function openProgram(browser, site, file, beforeLoad) {
  const page = await browser.newPage();
  const problems = [];
  page.on('pageerror', (error) => problems.push(String(error)));
  page.on('requestfailed', (request) => problems.push(`request failed: ${request.url()}`));
  if (beforeLoad) await page.evaluateOnNewDocument(beforeLoad);
  await page.goto(site.url + file, { waitUntil: 'load' });
  page.problems = problems;
  return page;
}

// How long a wait for the page may take before the test gives up on it: a
// machine under load may be slow at anything, so this is far beyond what any
// step takes when all is well.
export const patienceMs = 30000;

function shown(value) {
  return typeof value === 'string' ? `'${value}'` : JSON.stringify(value);
}

// Calls `probe` (which gives a promise) until `accept` takes what it gives,
// and gives that. Fails after `timeoutMs` saying what was awaited and what
// was last seen.
export async function until(what, probe, accept = Boolean, timeoutMs = patienceMs) {
  const start = performance.now();
  for (;;) {
    const seen = await probe();
    if (accept(seen)) return seen;
    if (performance.now() - start > timeoutMs) {
      throw new Error(`waited ${(timeoutMs / 1000).toFixed(0)} s for ${what}; last saw ${shown(seen)}`);
    }
    await sleep(15);
  }
}

// Waits until the program has started and shown `count` pictures.
export async function waitForFrames(page, count) {
  await until(`the program's first ${count} pictures`, () => page.evaluate(() => ({
    state: document.body.dataset.state,
    shown: window.Module && Module.framesShown ? Module.framesShown.length : 0,
  })), (s) => s.shown >= count, 2 * patienceMs);
}

// Where the program's pictures stand: the time of the latest one shown.
// Pictures are counted from such a mark by their times, which only grow:
// the page keeps the times of the latest few thousand only, so their number
// is no count of all.
export function frameMark(page) {
  return page.evaluate(() => {
    const times = Module.framesShown;
    return times.length > 0 ? times[times.length - 1] : -1;
  });
}

export function framesSince(page, mark) {
  return page.evaluate((mark) => {
    const times = Module.framesShown;
    let n = 0;
    for (let i = times.length - 1; i >= 0 && times[i] > mark; --i) ++n;
    return n;
  }, mark);
}

// Waits until `count` pictures have been shown since `mark` (from
// frameMark; by default from now). The programs move by frames, not by
// time, and a busy machine shows fewer in a given time: a test that wants
// the program to have seen something for a while counts its frames.
export async function waitFrames(page, count, what, mark) {
  if (mark === undefined) mark = await frameMark(page);
  await until(`${count} pictures shown ${what}`, () => framesSince(page, mark), (n) => n >= count);
}

// Whether the program holds the key named as KeyboardEvent.code names it.
export function keyHeld(page, name) {
  return page.evaluate((name) => Module.keyHeld(name), name);
}

// The canvas's pixels in (x, y, w, h) as 0xRRGGBB numbers, row by row.
export async function readPixels(page, x, y, w, h) {
  return page.evaluate((x, y, w, h) => {
    const data = document.getElementById('screen').getContext('2d').getImageData(x, y, w, h).data;
    const out = new Array(w * h);
    for (let i = 0; i < w * h; ++i) out[i] = (data[4 * i] << 16) | (data[4 * i + 1] << 8) | data[4 * i + 2];
    return out;
  }, x, y, w, h);
}

export function count(pixels, colour) {
  return pixels.filter((p) => p === colour).length;
}

export function sleep(ms) {
  return new Promise((resolve) => setTimeout(resolve, ms));
}

// Fails the test with `message` unless `condition` holds.
export function check(condition, message) {
  if (!condition) throw new Error(message);
}

// Takes a screenshot of `page` and counts the pixels inside the program's
// picture that are not the picture: each screenshot pixel there must be
// the canvas pixel it is scaled from, or one of that pixel's neighbours
// (where a scaled pixel's edge falls is the browser's to round). Call it
// with the canvas no longer changing. Returns the count, a few of the
// places, and the screenshot as PNG.
export async function coveredPixels(page) {
  const png = await page.screenshot({ type: 'png' });
  const result = await page.evaluate(async (base64) => {
    const bytes = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
    const shot = await createImageBitmap(new Blob([bytes], { type: 'image/png' }));
    const board = new OffscreenCanvas(shot.width, shot.height);
    const context = board.getContext('2d');
    context.drawImage(shot, 0, 0);
    const seen = context.getImageData(0, 0, shot.width, shot.height).data;
    const canvas = document.getElementById('screen');
    const cw = canvas.width, ch = canvas.height;
    const source = canvas.getContext('2d').getImageData(0, 0, cw, ch).data;
    const r = canvas.getBoundingClientRect();
    const rgb = (data, i) => (data[i] << 16) | (data[i + 1] << 8) | data[i + 2];
    let covered = 0;
    const places = [];
    for (let y = Math.ceil(r.top) + 1; y < Math.floor(r.bottom) - 1; ++y) {
      for (let x = Math.ceil(r.left) + 1; x < Math.floor(r.right) - 1; ++x) {
        const colour = rgb(seen, 4 * (y * shot.width + x));
        const sx = Math.floor(((x + 0.5 - r.left) * cw) / r.width);
        const sy = Math.floor(((y + 0.5 - r.top) * ch) / r.height);
        let found = false;
        for (let dy = -1; dy <= 1 && !found; ++dy) {
          for (let dx = -1; dx <= 1 && !found; ++dx) {
            const px = Math.min(cw - 1, Math.max(0, sx + dx)), py = Math.min(ch - 1, Math.max(0, sy + dy));
            found = rgb(source, 4 * (py * cw + px)) === colour;
          }
        }
        if (!found) {
          ++covered;
          if (places.length < 5) places.push(`(${x}, ${y})`);
        }
      }
    }
    return { covered, places };
  }, Buffer.from(png).toString('base64'));
  return { ...result, png };
}

// Stops the canvas from taking new pictures, so that a screenshot and the
// canvas can be compared.
export async function freezePicture(page) {
  await page.evaluate(async () => {
    CanvasRenderingContext2D.prototype.putImageData = function () {};
    await new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)));
  });
}
