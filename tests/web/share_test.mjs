// The game pages' sharing controls in the system's Chromium, driven as a
// player would; the files they give are taken as downloads and checked
// against the native replay programs. One scenario per run:
//
//   node share_test.mjs SITE_DIR SCENARIO NATIVE_PROGRAMS_DIR
//
// NATIVE_PROGRAMS_DIR holds arena/arena_replay, arena/arena_lockcam_replay
// and fountain/fountain_replay. SHOTS_DIR, when set, receives the player's
// screenshots of the player-bar scenario. Prints what it checked; exits
// non-zero with the reason on a failure.
import { spawn, spawnSync } from 'node:child_process';
import { existsSync, mkdtempSync, readdirSync, readFileSync, rmSync, truncateSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import * as b from './browser.mjs';

const programs = {
  arena: { replay: 'arena/arena_replay', keys: ['ArrowRight', 'ArrowUp', 'Space'] },
  arena_lockcam: { replay: 'arena/arena_lockcam_replay', keys: ['ArrowLeft', 'ArrowUp', 'KeyM'] },
  fountain: { replay: 'fountain/fountain_replay', keys: [] },
};

// Downloads go to a folder of their own; next gives the path of the next
// one the browser says it has finished. The folder alone does not say so:
// the file may be there under its own name before all of it is written.
async function takeDownloads(browser) {
  const dir = mkdtempSync(join(tmpdir(), 'arena-web-downloads-'));
  const cdp = await browser.target().createCDPSession();
  const names = new Map();
  const finished = [];
  cdp.on('Browser.downloadWillBegin', (e) => names.set(e.guid, e.suggestedFilename));
  cdp.on('Browser.downloadProgress', (e) => { if (e.state === 'completed') finished.push(e.guid); });
  await cdp.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: dir, eventsEnabled: true });
  let taken = 0;
  return {
    dir,
    async next(name) {
      const guid = await b.until(`${name}: a download to finish`, async () => finished[taken] || null);
      ++taken;
      const file = join(dir, names.get(guid));
      b.check(existsSync(file), `${name}: the finished download ${file} is not there (${readdirSync(dir).join(' ')})`);
      return file;
    },
    remove() { rmSync(dir, { recursive: true, force: true }); },
  };
}

// Waits until `ms` of the page's clock have passed and the program has
// shown a picture for each 1/60 s of them: the recorder checks the play by
// its clock, the programs move by frames, and a busy machine may be slow at
// both.
async function playFor(page, ms, what) {
  const [mark, start] = await page.evaluate(() => {
    const times = Module.framesShown;
    return [times.length > 0 ? times[times.length - 1] : -1, performance.now()];
  });
  await b.until(`${ms} ms of play ${what}`, () => page.evaluate(() => performance.now()), (now) => now >= start + ms);
  await b.waitFrames(page, Math.round((ms * 60) / 1000), what, mark);
}

// A few seconds of play: each key held in turn, some frames with none.
async function play(page, keys) {
  await playFor(page, 500, 'before the keys');
  for (const key of keys) {
    await page.keyboard.down(key);
    await b.until(`${key} to be held`, () => b.keyHeld(page, key));
    await playFor(page, 600, `with ${key} held`);
    await page.keyboard.up(key);
    await b.until(`${key} to be let go`, () => b.keyHeld(page, key), (held) => !held);
    await playFor(page, 200, `after ${key}`);
  }
  await playFor(page, 500, 'after the keys');
}

function stamped(file, program, extension) {
  return new RegExp(`^${program}-\\d{4}-\\d\\d-\\d\\d-\\d{6}\\.${extension}$`).test(file.split('/').pop());
}


// The frames recorded so far in the session file at `path`: each line that
// is no comment starts with the count of frames it stands for (the recorder
// writes each frame at once).
function recordedFrames(path) {
  let text;
  try {
    text = readFileSync(path, 'utf8');
  } catch {
    return 0;
  }
  return text.split('\n').filter((l) => /^ *\d+( |$)/.test(l)).reduce((sum, l) => sum + parseInt(l, 10), 0);
}

// A session recorded by the native arena in an X server of the test's own:
// three seconds of frames (a busy machine may take longer over them), then
// the program is stopped by a signal (the recorder leaves a whole session up
// to the last frame however it ends).
// The display arguments to try in turn, as tests/x_displays.h has them:
// Xvfb's own choice, or with TEST_DISPLAY_BASE=N the free ones of :N to :N+49
// (:N+50 up is tests/xvfb-run-tests', which looks only at lock files, and
// -displayfd makes none).
function displayChoices() {
  const base = parseInt(process.env.TEST_DISPLAY_BASE ?? '', 10);
  if (Number.isNaN(base)) return [[]];
  const free = [];
  for (let n = base; n < base + 50; n++) {
    if (!existsSync(`/tmp/.X${n}-lock`) && !existsSync(`/tmp/.X11-unix/X${n}`)) free.push([`:${n}`]);
  }
  return free;
}

// An X server of the test's own and its display name; a number another
// server took first ends Xvfb with nothing written, and the next is tried.
async function startXvfb() {
  for (const choice of displayChoices()) {
    const x = spawn('Xvfb', [...choice, '-displayfd', '3', '-screen', '0', '1280x1024x24', '-nolisten', 'tcp'],
      { stdio: ['ignore', 'ignore', 'ignore', 'pipe'] });
    const display = await new Promise((resolve) => {
      let text = '';
      x.stdio[3].on('data', (d) => { text += d; if (text.endsWith('\n')) resolve(':' + text.trim()); });
      x.on('exit', () => resolve(null));
      setTimeout(() => resolve(undefined), b.patienceMs);
    });
    if (display === undefined) {
      x.kill('SIGTERM');
      throw new Error(`Xvfb did not start within ${b.patienceMs / 1000} s`);
    }
    if (display !== null) return { x, display };
  }
  throw new Error('Xvfb did not start');
}

async function recordNatively(native, dir) {
  const file = join(dir, 'native.session');
  const { x, display } = await startXvfb();
  try {
    const game = spawn(join(native, 'arena/arena'), ['--window', '--record', file],
      { env: { ...process.env, DISPLAY: display }, stdio: 'ignore' });
    let ended = null;
    game.on('exit', (code, signal) => { ended = `${code} ${signal}`; });
    await b.until('the native arena to record 180 frames', () => (ended ? `ended: ${ended}` : recordedFrames(file)),
      (frames) => typeof frames !== 'number' || frames >= 180);
    b.check(ended === null, `the native arena ended before it had recorded 180 frames (${ended})`);
    game.kill('SIGTERM');
    await new Promise((resolve) => game.on('exit', resolve));
  } finally {
    x.kill('SIGTERM');
  }
  return file;
}

// The native replay's PNG dumps of `frames` (numbers or 'last') of `session`.
function nativeDumps(native, session, dir, frames) {
  const args = ['--session', session, '--jsonl'];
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

// The player's page, with what it says on the console as errors and every
// answer of the server that is no file (a missing icon too) in page.errors.
async function openPlayer(browser, site, viewport) {
  const page = await browser.newPage();
  if (viewport) await page.setViewport(viewport);
  page.errors = [];
  page.problems = [];
  page.on('console', (m) => { if (m.type() === 'error') page.errors.push(m.text()); });
  page.on('pageerror', (error) => page.problems.push(String(error)));
  page.on('response', (r) => { if (r.status() >= 400) page.errors.push(`${r.status()} for ${r.url()}`); });
  await page.goto(site.url + 'watch.html', { waitUntil: 'load' });
  return page;
}

async function openSession(browser, site, file) {
  const page = await openPlayer(browser, site);
  await (await page.$('#watch-file')).uploadFile(file);
  await watching(page, `the player to start on ${file}`);
  return page;
}

function watching(page, what, timeoutMs) {
  return b.until(what, () => page.evaluate(() => document.body.dataset.state), (state) => state === 'watching',
    timeoutMs);
}

// The session a game page has recorded so far, as its text.
function pageSession(page) {
  return page.evaluate(() => {
    const at = Module._pageSession();
    return new TextDecoder().decode(Module.HEAPU8.subarray(at, at + Module._pageSessionSize()));
  });
}

// A session of `bytes` or a little more, made from a recorded one: its
// header and first check, then a line for each frame, the keys changing
// every frame, as a key-script written by a program would be. Nothing after
// frame 0 is checked, so it replays as a session; returns it and its frames.
function longSession(recorded, bytes) {
  const lines = recorded.split('\n');
  const head = lines.slice(0, lines.findIndex((l) => l.startsWith('#@ check 0 ')) + 1).join('\n') + '\n';
  const pair = '         1 72 57\n         1 77 57\n';
  const pairs = Math.ceil((bytes - head.length) / pair.length);
  return { text: head + pair.repeat(pairs), frames: 2 * pairs };
}

const message = (page) => page.evaluate(() => {
  const m = document.getElementById('message');
  return m.hidden ? '' : m.textContent;
});

const watchState = (page) => page.evaluate(() => ({ ...window.watchState }));

// Waits until the player has taken the keys pressed so far and shown a
// frame after, any seek they started done. Call it once the presses are
// done: the page has their keys then, and the ticks it has shown so far may
// all be from before them, so the wait is for a tick after this moment with
// none left.
async function taken(page, what) {
  const ticks = (await watchState(page)).ticks;
  await b.until(`the player to take ${what}`, () => watchState(page),
    (s) => s.pending === 0 && s.ticks >= ticks + 2 && !s.seeking);
}

// Presses `code` and waits until the player has taken it and shown a frame after.
async function key(page, code) {
  await page.keyboard.press(code);
  await taken(page, `the key ${code}`);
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
        await Promise.all([page.waitForNavigation({ timeout: b.patienceMs }),
          (await page.$('#watch-file')).uploadFile(file)]);
        await watching(page, `${name}: the player to start on the page's session`);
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
      let s = await b.until('the player to play on from frame 0', () => watchState(page), (s) => s.frame > 0);
      b.check(s.program === 'arena' && !s.paused, `the player does not play: ${JSON.stringify(s)}`);

      await key(page, 'Space');
      s = await watchState(page);
      // Paused for 18 of the player's ticks (300 ms).
      const still = await b.until('18 ticks of the player', () => watchState(page), (w) => w.ticks >= s.ticks + 18);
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
      await taken(page, '60 presses of Right');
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
      // At 1/8x the player goes on a frame each 8 ticks (133 ms): it must go
      // on, and be no further on than that speed takes it in the time it
      // has played, however long the wait was.
      const clickedAt = await page.evaluate(() => performance.now());
      await page.click('#pause');
      s = await b.until('the player to go on at 1/8x', () => watchState(page), (w) => w.frame > 0);
      const played = (await page.evaluate(() => performance.now())) - clickedAt;
      b.check(!s.paused && s.frame > 0 && s.frame < 20 && s.frame <= 1 + (played * 60) / 8000,
        `at 1/8x after ${played.toFixed(0)} ms the player is at frame ${s.frame}`);
      const bar = await page.$eval('#frame', (e) => e.textContent);
      b.check(bar.startsWith(`frame ${s.frame} / ${last}`) || bar.includes(` / ${last}`), `the bar reads '${bar}'`);
      b.check(s.leftAt === -1 && page.errors.length === 0,
        `the native session left its recording in the page: ${page.errors.join('; ')}`);
      console.log(`the native session of ${last} frames plays in the page, every check agreeing; ` +
        'pause, End, Left, Home, Right, Page Down/Up, +, - and the bar work, frames 60 and last equal the native dumps');
      const full = async (on) => {
        await page.keyboard.down('AltLeft');
        await page.keyboard.press('Enter');
        await page.keyboard.up('AltLeft');
        await b.until(`Alt+Enter to switch full screen ${on ? 'on' : 'off'}`,
          () => page.evaluate(() => document.fullscreenElement !== null), (now) => now === on);
      };
      await full(true);
      await full(false);
      console.log('Alt+Enter switches full screen on and off');
      await page.keyboard.press('Escape');
      await b.until('Escape to end the player', () => page.evaluate(() => document.body.dataset.state),
        (state) => state === 'ended');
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

scenarios.link = async function (browser, site, native) {
  // "Copy link" in the game page puts the link on the clipboard and shows it.
  await browser.defaultBrowserContext().overridePermissions(site.url.replace(/\/$/, ''),
    ['clipboard-read', 'clipboard-write', 'clipboard-sanitized-write']);
  const game = await b.openProgram(browser, site, 'arena.html');
  await b.waitForFrames(game, 3);
  await play(game, programs.arena.keys);
  await game.click('#link');
  const link = await b.until('Copy link to give a link', () => game.evaluate(() => window.lastLink || ''));
  const copied = await game.evaluate(() => navigator.clipboard.readText());
  const shown = await game.$eval('#link-note input', (e) => e.value);
  b.check(copied === link && shown === link, `the clipboard holds '${copied.slice(0, 60)}', the page shows '${shown.slice(0, 60)}'`);
  b.check(link.startsWith(`${site.url}watch.html#s1.`) && /^[A-Za-z0-9_-]+$/.test(link.split('#s1.')[1]),
    `the link reads ${link.slice(0, 80)}...`);
  b.check(game.problems.length === 0, game.problems.join('; '));
  await game.close();

  // The native replay reads the session from the link, every check agreeing.
  const replay = spawnSync(join(native, programs.arena.replay), ['--session', link], { encoding: 'utf8', maxBuffer: 1 << 30 });
  b.check(replay.status === 0, `the native replay of the page's link: status ${replay.status}: ${replay.stderr}`);
  const frames = replay.stdout.split('\n').filter((l) => l !== '').length - 1;
  b.check(frames > 120, `the link's session has only ${frames} frames`);
  console.log(`the page's link of ${link.length} bytes (${frames} frames) replays natively, every check agreeing`);

  // Opened in a fresh page, the link plays in the player, every check agreeing.
  const page = await browser.newPage();
  page.errors = [];
  page.on('console', (m) => { if (m.type() === 'error') page.errors.push(m.text()); });
  page.on('pageerror', (error) => page.errors.push(String(error)));
  await page.goto(link, { waitUntil: 'load' });
  await watching(page, 'the player to start on the link');
  await key(page, 'End');
  const s = await watchState(page);
  b.check(s.program === 'arena' && s.done && s.frame === frames && s.last === frames && s.leftAt === -1,
    `the link in the player: ${JSON.stringify(s)}`);
  // The player's own "Copy link" gives the same link again.
  await page.click('#link');
  const again = await b.until('the player\'s Copy link', () => page.evaluate(() => window.lastLink || ''));
  b.check(again === link, `the player's link differs from the game page's (${again.length} and ${link.length} bytes)`);
  b.check(page.errors.length === 0, page.errors.join('; '));
  console.log(`the link plays to frame ${frames} in a fresh player page, every check agreeing; the player's Copy link gives it again`);
  // The same session as a file picked in the player: its Copy link, read
  // from the file then, is the same link.
  const dir = mkdtempSync(join(tmpdir(), 'arena-web-link-'));
  try {
    const file = join(dir, 'linked.session');
    writeFileSync(file, Buffer.from(await page.evaluate(async () => Array.from(await sessionLink.read(location.hash)))));
    await page.close();
    const picked = await openSession(browser, site, file);
    await picked.evaluate(() => { window.lastLink = ''; });
    await picked.click('#link');
    const fromFile = await b.until('Copy link of a picked file', () => picked.evaluate(() => window.lastLink || ''));
    b.check(fromFile === link, `the picked file's link differs from the game page's (${fromFile.length} and ${link.length} bytes)`);
    console.log('the same session picked as a file gives the same link');
    await picked.close();
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }

  // A link cut short says so.
  const cut = await browser.newPage();
  await cut.goto(link.slice(0, link.length - 40), { waitUntil: 'load' });
  await b.until('the player to refuse a cut link', () => cut.evaluate(() => document.body.dataset.state),
    (state) => state === 'failed');
  const said = await message(cut);
  b.check(/cut short or damaged/.test(said), `a cut link: '${said}'`);
  console.log(`a link cut short: "${said}"`);
  await cut.close();
};

// Sessions of 50 and 30 MB load in the player, one after the other while
// the first plays, and another game's while that plays; a session too large
// for the page and a file that is no session are refused for what they are,
// and a message never outlives its file.
scenarios.large = async function (browser, site, native) {
  const dir = mkdtempSync(join(tmpdir(), 'arena-web-large-'));
  try {
    const recorded = {};
    for (const name of ['arena', 'fountain']) {
      const game = await b.openProgram(browser, site, `${name}.html`);
      await b.waitForFrames(game, 3);
      await playFor(game, 1000, `in ${name}`);
      recorded[name] = await pageSession(game);
      await game.close();
    }
    const files = {};
    for (const [tag, mb] of [['big50', 50], ['big30', 30]]) {
      const long = longSession(recorded.arena, mb * 1024 * 1024);
      files[tag] = { path: join(dir, `${tag}.session`), frames: long.frames };
      writeFileSync(files[tag].path, long.text);
      const run = spawnSync(join(native, programs.arena.replay), ['--session', files[tag].path, '--frames', '60'],
        { encoding: 'utf8', maxBuffer: 1 << 30 });
      b.check(run.status === 0, `the native replay refuses the ${mb} MB session: ${run.stderr}`);
    }
    files.fountain = { path: join(dir, 'fountain.session') };
    writeFileSync(files.fountain.path, recorded.fountain);
    // 734 MB that start as a session: refused for their size before they are read.
    files.huge = { path: join(dir, 'huge.session') };
    writeFileSync(files.huge.path, recorded.arena);
    truncateSync(files.huge.path, 734 * 1024 * 1024);
    files.notes = { path: join(dir, 'notes.txt') };
    writeFileSync(files.notes.path, 'Things to buy: bread, milk.\n');

    const page = await openPlayer(browser, site);
    const upload = async (file) => (await page.$('#watch-file')).uploadFile(file.path);
    const playsOn = async (file, what) => {
      await watching(page, `the player to start on ${what}`, 4 * b.patienceMs);
      const s = await b.until(`${what} to play on`, () => watchState(page), (w) => w.frame > 30);
      b.check(s.last === file.frames && s.leftAt === -1, `${what} in the player: ${JSON.stringify(s)}`);
      b.check(await message(page) === '', `a message stays on screen over ${what}: '${await message(page)}'`);
    };
    const started = performance.now();
    await upload(files.big50);
    await playsOn(files.big50, 'the 50 MB session');
    console.log(`the 50 MB session (${files.big50.frames} frames) plays in the player, ` +
      `${((performance.now() - started) / 1000).toFixed(1)} s after it was picked`);
    // Another session while one plays: the page starts again with it, the
    // session handed over in IndexedDB.
    await Promise.all([page.waitForNavigation({ timeout: b.patienceMs }), upload(files.big30)]);
    await playsOn(files.big30, 'the 30 MB session picked while the 50 MB one plays');
    console.log('the 30 MB session picked while the 50 MB one plays takes its place');

    for (const [file, says] of [[files.huge, /huge\.session is 734 MB, larger than the 256 MB/],
      [files.notes, /notes\.txt is not a session/]]) {
      await upload(file);
      await b.until(`the player to refuse ${file.path}`, () => page.evaluate(() => document.body.dataset.state),
        (state) => state === 'failed');
      const said = await message(page);
      b.check(says.test(said), `${file.path} is refused saying '${said}'`);
      console.log(`refused: "${said}"`);
    }
    await Promise.all([page.waitForNavigation({ timeout: b.patienceMs }), upload(files.big30)]);
    await playsOn(files.big30, 'the 30 MB session after a refused file');

    // Another game's session: the page starts again with its player.
    await Promise.all([page.waitForNavigation({ timeout: b.patienceMs }), upload(files.fountain)]);
    await watching(page, 'the player to start on the fountain session');
    const s = await watchState(page);
    b.check(s.program === 'fountain', `the fountain session plays in the ${s.program} player`);
    console.log('a fountain session picked while an arena one plays starts the fountain player');
    b.check(page.problems.length === 0 && page.errors.length === 0,
      `the player's page: ${[...page.problems, ...page.errors].join('; ')}`);
    console.log('no uncaught error and no error on the console');
    await page.close();
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
};

// The player's bar beside the picture where the window leaves room for it,
// else over it only until the mouse has rested: no pixel of the picture
// covered, at a desktop's size and on a phone held sideways; the page's
// icon is there.
scenarios['player-bar'] = async function (browser, site) {
  const dir = mkdtempSync(join(tmpdir(), 'arena-web-bar-'));
  try {
    const game = await b.openProgram(browser, site, 'arena.html');
    await b.waitForFrames(game, 3);
    await playFor(game, 1500, 'to record');
    const file = join(dir, 'arena.session');
    writeFileSync(file, await pageSession(game));
    await game.close();
    for (const size of [{ width: 1280, height: 720 }, { width: 844, height: 390, phone: true },
      { width: 640, height: 480 }]) {
      const name = `the player at ${size.width}x${size.height}`;
      const page = await openPlayer(browser, site, { width: size.width, height: size.height, deviceScaleFactor: 1,
        isMobile: !!size.phone, hasTouch: !!size.phone });
      await (await page.$('#watch-file')).uploadFile(file);
      await watching(page, `${name} to start`);
      await b.until(`${name} to play on`, () => watchState(page), (w) => w.frame >= 60);
      await key(page, 'Space');
      const place = await page.evaluate(() => document.getElementById('bar').dataset.place);
      if (place === 'over') {
        await page.mouse.move(size.width / 2, size.height / 2);
        await b.until(`${name}: the bar over the picture to fade`, () => page.evaluate(() => {
          const style = getComputedStyle(document.getElementById('bar'));
          return style.visibility;
        }), (v) => v === 'hidden');
      }
      // Every control inside the window, none cut off at its edge.
      const outside = await page.evaluate(() => [...document.querySelectorAll('#bar > *, #bar .group > *')]
        .filter((e) => !e.hidden && e.offsetWidth > 0).map((e) => [e.id || e.textContent, e.getBoundingClientRect()])
        .filter(([, r]) => r.left < 0 || r.top < 0 || r.right > innerWidth || r.bottom > innerHeight)
        .map(([what]) => what));
      b.check(outside.length === 0, `${name}: controls past the window's edge: ${outside.join(', ')}`);
      const shot = await b.coveredPixels(page);
      if (process.env.SHOTS_DIR) writeFileSync(join(process.env.SHOTS_DIR, `watch-${size.width}x${size.height}.png`), shot.png);
      b.check(shot.covered === 0, `${name}: ${shot.covered} pixels of the picture covered (bar ${place}) at ${shot.places.join(' ')}`);
      const icon = await page.evaluate(() => document.querySelector('link[rel=icon]').href);
      b.check(page.errors.length === 0 && page.problems.length === 0,
        `${name}: ${[...page.errors, ...page.problems].join('; ')}`);
      console.log(`${name}: the bar ${place}, no pixel of the picture covered; icon ${icon.split('/').pop()}, nothing missing`);
      await page.close();
    }
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
};

const [siteDir, scenario, nativeDir] = process.argv.slice(2);
if (!siteDir || !scenarios[scenario] || !nativeDir) {
  console.error(`usage: node share_test.mjs SITE_DIR (${Object.keys(scenarios).join(' | ')}) NATIVE_PROGRAMS_DIR`);
  process.exit(2);
}
await b.runInBrowser(siteDir, (browser, site) => scenarios[scenario](browser, site, resolve(nativeDir)));
