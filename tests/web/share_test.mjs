// The game pages' sharing controls in the system's Chromium, driven as a
// player would; the files they give are taken as downloads and checked
// against the native replay programs. One scenario per run:
//
//   node share_test.mjs SITE_DIR SCENARIO NATIVE_PROGRAMS_DIR
//
// NATIVE_PROGRAMS_DIR holds arena/arena_replay, arena/arena_lockcam_replay
// and fountain/fountain_replay. Prints what it checked; exits non-zero with
// the reason on a failure.
import { spawn, spawnSync } from 'node:child_process';
import { mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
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


// A session recorded by the native arena in an X server of the test's own:
// a few seconds of play, then the program is stopped by a signal (the
// recorder leaves a whole session up to the last frame however it ends).
async function recordNatively(native, dir) {
  const file = join(dir, 'native.session');
  const x = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', '1280x1024x24', '-nolisten', 'tcp'],
    { stdio: ['ignore', 'ignore', 'ignore', 'pipe'] });
  try {
    const display = await new Promise((resolve, reject) => {
      let text = '';
      x.stdio[3].on('data', (d) => { text += d; if (text.endsWith('\n')) resolve(':' + text.trim()); });
      x.on('exit', () => reject(new Error('Xvfb did not start')));
      setTimeout(() => reject(new Error('Xvfb did not start within 10 s')), 10000);
    });
    const game = spawn(join(native, 'arena/arena'), ['--window', '--record', file],
      { env: { ...process.env, DISPLAY: display }, stdio: 'ignore' });
    await b.sleep(3000);
    game.kill('SIGTERM');
    await new Promise((resolve) => game.on('exit', resolve));
  } finally {
    x.kill('SIGTERM');
  }
  return file;
}

// The native replay's PNG dumps of `frames` (numbers or 'last') of `session`.
function nativeDumps(native, session, dir, frames) {
  const args = ['--session', session];
  const files = frames.map((f) => join(dir, `dump-${f}.png`));
  frames.forEach((f, i) => args.push('--dump', `${f}:${files[i]}`));
  const run = spawnSync(join(native, programs.arena.replay), args, { encoding: 'utf8', maxBuffer: 1 << 30 });
  b.check(run.status === 0, `the native replay of the session: status ${run.status}: ${run.error || run.stderr}`);
  const frameCount = run.stdout.split('\n').filter((l) => l !== '').length - 1;
  return { files, frames: frameCount };
}

// Pixels of the canvas that differ from the PNG file, by colour.
async function differsFrom(page, file) {
  return page.evaluate(async (png) => {
    const bytes = Uint8Array.from(atob(png), (c) => c.charCodeAt(0));
    const image = await createImageBitmap(new Blob([bytes], { type: 'image/png' }));
    const off = new OffscreenCanvas(image.width, image.height);
    off.getContext('2d').drawImage(image, 0, 0);
    const want = off.getContext('2d').getImageData(0, 0, image.width, image.height).data;
    const canvas = document.getElementById('screen');
    if (canvas.width !== image.width || canvas.height !== image.height) return -1;
    const got = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    let differ = 0;
    for (let i = 0; i < got.length; i += 4) {
      if (got[i] !== want[i] || got[i + 1] !== want[i + 1] || got[i + 2] !== want[i + 2]) ++differ;
    }
    return differ;
  }, readFileSync(file).toString('base64'));
}

async function openSession(browser, site, file) {
  const page = await b.openProgram(browser, site, 'watch.html');
  page.errors = [];
  // What the player says on the console as errors; the site has no icon.
  page.on('console', (m) => {
    if (m.type() === 'error' && !(m.location().url || '').endsWith('favicon.ico')) page.errors.push(m.text());
  });
  await (await page.$('#watch-file')).uploadFile(file);
  await page.waitForFunction(() => document.body.dataset.state === 'watching', { timeout: 10000 })
    .catch(() => { throw new Error(`the player does not start on ${file}`); });
  return page;
}

const watchState = (page) => page.evaluate(() => ({ ...window.watchState }));

// Presses `code` and waits until the player has taken it and shown a frame after.
async function key(page, code) {
  const ticks = (await watchState(page)).ticks;
  await page.keyboard.press(code);
  await page.waitForFunction((t) => window.watchState.pending === 0 && window.watchState.ticks >= t + 2,
    { timeout: 5000 }, ticks).catch(() => { throw new Error(`the player does not take the key ${code}`); });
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

        // Watch a session on the game page hands it to the player's page.
        await Promise.all([page.waitForNavigation({ timeout: 10000 }),
          (await page.$('#watch-file')).uploadFile(file)]);
        await page.waitForFunction(() => document.body.dataset.state === 'watching', { timeout: 10000 })
          .catch(() => { throw new Error(`${name}: the player does not start on the page's session`); });
        await key(page, 'End');
        const s = await watchState(page);
        b.check(s.program === name && s.done && s.frame === lines - 1 && s.leftAt === -1,
          `${name}: the page's session in the page's player: ${JSON.stringify(s)}`);
        console.log(`${name}: and plays to its end in the page's player, every check agreeing`);
        await page.close();
      }
    } finally {
      downloads.remove();
    }
  },

  // A session the native arena recorded plays in the page with every check
  // agreeing, driven by the player's keys; the frames shown are the native
  // replay's dumps. A session whose check was altered says where it left.
  async watch(browser, site, native) {
    const dir = mkdtempSync(join(tmpdir(), 'arena-web-watch-'));
    try {
      const session = await recordNatively(native, dir);
      const dumps = nativeDumps(native, session, dir, [60, 'last']);
      b.check(dumps.frames > 90, `the native recording has only ${dumps.frames} frames`);
      const last = dumps.frames;
      const page = await openSession(browser, site, session);
      await b.sleep(300);
      let s = await watchState(page);
      b.check(s.program === 'arena' && s.frame > 0 && !s.paused, `the player does not play: ${JSON.stringify(s)}`);

      await key(page, 'Space');
      s = await watchState(page);
      await b.sleep(300);
      const still = await watchState(page);
      b.check(s.paused && still.frame === s.frame, `Space does not pause: frame ${s.frame}, then ${still.frame}`);
      await key(page, 'End');
      s = await watchState(page);
      b.check(s.done && s.frame === last && s.last === last, `End shows frame ${s.frame} of ${s.last}, not ${last}`);
      b.check(await differsFrom(page, dumps.files[1]) === 0, 'the last frame shown is not the native replay\'s');
      await key(page, 'ArrowLeft');
      b.check((await watchState(page)).frame === last - 1, 'Left does not step one frame back');
      await key(page, 'Home');
      s = await watchState(page);
      b.check(s.frame === 0, `Home does not go to frame 0: ${JSON.stringify(s)}`);
      for (let i = 0; i < 60; ++i) await page.keyboard.press('ArrowRight');
      await b.sleep(300);
      b.check((await watchState(page)).frame === 60, `60 presses of Right reach frame ${(await watchState(page)).frame}`);
      b.check(await differsFrom(page, dumps.files[0]) === 0, 'frame 60 shown is not the native replay\'s');
      await key(page, 'PageDown');
      b.check((await watchState(page)).frame === Math.min(60 + 600, last), 'Page Down does not jump 10 s');
      await key(page, 'PageUp');
      b.check((await watchState(page)).frame === 0, 'Page Up does not jump 10 s back');
      await key(page, 'Equal');
      await key(page, 'Equal');
      b.check((await watchState(page)).eighths === 32, 'two + do not make the speed 4x');
      for (let i = 0; i < 8; ++i) await key(page, 'Minus');
      b.check((await watchState(page)).eighths === 1, '- does not stop at 1/8x');
      await page.click('#pause');
      await b.sleep(500);
      s = await watchState(page);
      b.check(!s.paused && s.frame > 0 && s.frame < 20, `at 1/8x after 0.5 s the player is at frame ${s.frame}`);
      const bar = await page.$eval('#frame', (e) => e.textContent);
      b.check(bar.startsWith(`frame ${s.frame} / ${last}`) || bar.includes(` / ${last}`), `the bar reads '${bar}'`);
      b.check(s.leftAt === -1 && page.errors.length === 0,
        `the native session left its recording in the page: ${page.errors.join('; ')}`);
      console.log(`the native session of ${last} frames plays in the page, every check agreeing; ` +
        'pause, End, Left, Home, Right, Page Down/Up, +, - and the bar work, frames 60 and last equal the native dumps');
      const full = async () => {
        await page.keyboard.down('AltLeft');
        await page.keyboard.press('Enter');
        await page.keyboard.up('AltLeft');
        await b.sleep(400);
        return page.evaluate(() => document.fullscreenElement !== null);
      };
      b.check(await full() && !await full(), 'Alt+Enter does not switch full screen on and off');
      console.log('Alt+Enter switches full screen on and off');
      await page.keyboard.press('Escape');
      await page.waitForFunction(() => document.body.dataset.state === 'ended', { timeout: 5000 })
        .catch(() => { throw new Error('Escape does not end the player'); });
      b.check(page.problems.length === 0, page.problems.join('; '));
      await page.close();

      // The second check's sum altered: the page says where the replay left.
      const text = readFileSync(session, 'utf8');
      let n = 0;
      const altered = text.replace(/^#@ check (\d+) ([0-9a-f]{16})$/gm, (line, frame, sum) =>
        (++n === 2 ? `#@ check ${frame} ${sum[0] === '0' ? '1' : '0'}${sum.slice(1)}` : line));
      const alteredFile = join(dir, 'altered.session');
      writeFileSync(alteredFile, altered);
      const wrong = await openSession(browser, site, alteredFile);
      await key(wrong, 'End');
      s = await watchState(wrong);
      const note = await wrong.$eval('#left', (e) => (e.hidden ? '' : e.textContent));
      b.check(s.leftAt > 0 && /left the recording/.test(note) && wrong.errors.some((e) => /left the recording/.test(e)),
        `an altered check is not reported: ${JSON.stringify(s)} '${note}'`);
      console.log(`an altered check: "${note}"`);
      await wrong.close();
    } finally {
      rmSync(dir, { recursive: true, force: true });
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
