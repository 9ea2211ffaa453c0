// The game pages' sharing controls in the system's Chromium, driven as a
// player would; the files they give are taken as downloads and checked
// against the native replay programs. One scenario per run:
//
//   node share_test.mjs SITE_DIR SCENARIO NATIVE_PROGRAMS_DIR
//
// NATIVE_PROGRAMS_DIR holds arena/arena_replay, arena/arena_lockcam_replay
// and fountain/fountain_replay. Prints what it checked; exits non-zero with
// the reason on a failure.
import { spawnSync } from 'node:child_process';
import { mkdtempSync, readdirSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import * as b from './browser.mjs';

const programs = {
  arena: { replay: 'arena/arena_replay', keys: ['ArrowRight', 'ArrowUp', 'Space'] },
  arena_lockcam: { replay: 'arena/arena_lockcam_replay', keys: ['ArrowLeft', 'ArrowUp', 'KeyM'] },
  fountain: { replay: 'fountain/fountain_replay', keys: [] },
};

// Downloads of `page` go to a folder of their own; waitFile gives the
// path of the next finished one.
async function takeDownloads(browser) {
  const dir = mkdtempSync(join(tmpdir(), 'arena-web-downloads-'));
  const cdp = await browser.target().createCDPSession();
  await cdp.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: dir });
  const seen = new Set();
  return {
    dir,
    async next(name) {
      for (let i = 0; i < 100; ++i) {
        const done = readdirSync(dir).filter((f) => !f.endsWith('.crdownload') && !seen.has(f));
        if (done.length > 0) {
          seen.add(done[0]);
          return join(dir, done[0]);
        }
        await b.sleep(100);
      }
      throw new Error(`${name}: no download within 10 s`);
    },
    remove() { rmSync(dir, { recursive: true, force: true }); },
  };
}

// A few seconds of play: each key held in turn, some frames with none.
async function play(page, keys) {
  await b.sleep(500);
  for (const key of keys) {
    await page.keyboard.down(key);
    await b.sleep(600);
    await page.keyboard.up(key);
    await b.sleep(200);
  }
  await b.sleep(500);
}

function stamped(file, program, extension) {
  return new RegExp(`^${program}-\\d{4}-\\d\\d-\\d\\d-\\d{6}\\.${extension}$`).test(file.split('/').pop());
}

const scenarios = {
  // The session of the play so far replays natively with every check agreeing.
  async record(browser, site, native) {
    const downloads = await takeDownloads(browser);
    try {
      for (const [name, p] of Object.entries(programs)) {
        const page = await b.openProgram(browser, site, `${name}.html`);
        await b.waitForFrames(page, 3);
        await play(page, p.keys);
        await page.click('#record');
        const file = await downloads.next(name);
        b.check(stamped(file, name, 'session'), `${name}: the session is named ${file}`);
        const text = readFileSync(file, 'utf8');
        b.check(text.includes(`#@ build ${name}\n`), `${name}: the download is no session of ${name}`);
        const replay = spawnSync(join(native, p.replay), ['--session', file], { encoding: 'utf8', maxBuffer: 1 << 30 });
        const lines = replay.stdout.split('\n').filter((l) => l !== '').length;
        const checks = (text.match(/^#@ check /gm) || []).length;
        b.check(replay.status === 0,
          `${name}: the native replay of the page's session ends with status ${replay.status}: ${replay.error || replay.stderr}`);
        b.check(lines > 120 && checks >= 3, `${name}: only ${lines - 1} frames and ${checks} checks recorded`);
        console.log(`${name}: the page's session of ${lines - 1} frames (${checks} checks) replays natively, every check agreeing`);
        b.check(page.problems.length === 0, `${name}: ${page.problems.join('; ')}`);
        await page.close();
      }
    } finally {
      downloads.remove();
    }
  },

  // The PNG saved is the canvas's picture at the press, pixel for pixel.
  async picture(browser, site) {
    const downloads = await takeDownloads(browser);
    try {
      for (const name of ['arena', 'fountain']) {
        const page = await b.openProgram(browser, site, `${name}.html`);
        await b.waitForFrames(page, 3);
        await play(page, programs[name].keys.slice(0, 1));
        // Read and pressed in one task, between two of the program's frames.
        await page.evaluate(() => {
          const canvas = document.getElementById('screen');
          window.shownPixels = Array.from(
            canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data);
          document.getElementById('picture').click();
        });
        const file = await downloads.next(name);
        b.check(stamped(file, name, 'png'), `${name}: the picture is named ${file}`);
        const png = readFileSync(file).toString('base64');
        const result = await page.evaluate(async (png) => {
          const bytes = Uint8Array.from(atob(png), (c) => c.charCodeAt(0));
          const image = await createImageBitmap(new Blob([bytes], { type: 'image/png' }));
          const canvas = new OffscreenCanvas(image.width, image.height);
          const context = canvas.getContext('2d');
          context.drawImage(image, 0, 0);
          const saved = context.getImageData(0, 0, image.width, image.height).data;
          const shown = window.shownPixels;
          let differ = 0, lit = 0;
          for (let i = 0; i < shown.length; i += 4) {
            if (saved[i] !== shown[i] || saved[i + 1] !== shown[i + 1] || saved[i + 2] !== shown[i + 2]) ++differ;
            if (shown[i] || shown[i + 1] || shown[i + 2]) ++lit;
          }
          return { width: image.width, height: image.height, size: shown.length / 4, differ, lit };
        }, png);
        b.check(result.width * result.height === result.size,
          `${name}: the PNG is ${result.width}x${result.height}, not the canvas's size`);
        b.check(result.differ === 0, `${name}: ${result.differ} pixels of the PNG differ from the canvas`);
        b.check(result.lit > 1000, `${name}: the picture shown is all but black (${result.lit} pixels lit)`);
        console.log(`${name}: the saved ${result.width}x${result.height} PNG equals the canvas (${result.lit} pixels lit)`);
        await page.close();
      }
    } finally {
      downloads.remove();
    }
  },
};

const [siteDir, scenario, nativeDir] = process.argv.slice(2);
if (!siteDir || !scenarios[scenario] || !nativeDir) {
  console.error(`usage: node share_test.mjs SITE_DIR (${Object.keys(scenarios).join(' | ')}) NATIVE_PROGRAMS_DIR`);
  process.exit(2);
}
const site = await b.serve(resolve(siteDir));
const browser = await b.launch();
let status = 0;
try {
  await scenarios[scenario](browser, site, resolve(nativeDir));
} catch (error) {
  console.error(`FAILED: ${error.message}`);
  status = 1;
} finally {
  await browser.close();
  site.close();
}
process.exit(status);
