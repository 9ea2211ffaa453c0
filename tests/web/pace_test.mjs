// The pace of the player's page (watch.html) in the system's Chromium, as
// a viewer meets it. One scenario per run:
//
//   node pace_test.mjs SITE_DIR SCENARIO
//
//   fountain-pace  a fountain session recorded in the fountain's page, a few
//                  seconds of it, plays in the time it was seen: the frame
//                  shown at each moment is the one the recording reached
//                  then, and the bar says the session's time
//   fountain-v1    the same session as the format's first version wrote it,
//                  without the times, plays at 60 frames a second
//   long-seek      End in a long fountain session goes on over many
//                  animation frames saying how far it is, and Space and
//                  Escape are answered meanwhile
//   large-session  (a benchmark) a 50 MB session of ordinary arena play,
//                  written by LONG_SESSION (tests/web/long_session.cpp, the
//                  path given after the scenario), loads and plays, every
//                  check agreeing; prints the time it took to load and the
//                  page's memory, which must stay within 256 MB
//
// Prints what it checked; exits non-zero with the reason on a failure.
import { spawnSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import * as b from './browser.mjs';

// How far the frame shown may be from the one the session's clock says
// after `t` s of play, in seconds of the session: an animation frame's
// wait, a late one, the bar read a moment after the picture, and a machine
// so busy that the page runs the frames slower than the fountain made them
// (the page replays a frame in about half the time the fountain's page took
// to make and draw it, with the picture falling behind the clock by at most
// half a second before the clock waits). At 60 frames a second the frame
// shown after t s would be t s behind.
const slack = (t) => 0.3 + 0.1 * t;
// The longest the page may take to answer Space or Escape during a seek:
// the player's slices are 40 ms, and a busy machine adds its own delays.
const answerMs = 300;

// A session the fountain's page recorded, a few seconds of its play: the
// page records every play from its start.
async function recordFountain(browser, site, seconds) {
  const game = await b.openProgram(browser, site, 'fountain.html');
  await b.waitForFrames(game, 3);
  const start = await game.evaluate(() => performance.now());
  await b.until(`${seconds} s of the fountain`, () => game.evaluate(() => performance.now()),
    (now) => now >= start + seconds * 1000);
  const text = await game.evaluate(() => {
    const at = Module._pageSession();
    return new TextDecoder().decode(Module.HEAPU8.subarray(at, at + Module._pageSessionSize()));
  });
  b.check(game.problems.length === 0, `the fountain's page: ${game.problems.join('; ')}`);
  await game.close();
  return text;
}

// The session's frames and times: the time marks, and the frames of its key lines.
function readSession(text) {
  const marks = [...text.matchAll(/^#@ time (\d+) (\S+)$/gm)].map((m) => [Number(m[1]), Number(m[2])]);
  const frames = text.split('\n').filter((l) => /^ *\d+( |$)/.test(l)).reduce((sum, l) => sum + parseInt(l, 10), 0);
  return { marks, frames };
}

// When the recording reached `frame`, from the marks around it; past the
// last, at the pace of the stretch before it (the recording went on there).
function recordedSeconds(marks, frame) {
  let i = 1;
  while (i < marks.length - 1 && marks[i][0] < frame) ++i;
  const [f0, s0] = marks[i - 1];
  const [f1, s1] = marks[i];
  return s0 + ((frame - f0) * (s1 - s0)) / (f1 - f0);
}

// "0:02.50", as the player writes a time.
function timeText(seconds) {
  const hundredths = Math.floor(seconds * 100 + 1e-6);
  const two = (n) => String(n).padStart(2, '0');
  return `${Math.floor(hundredths / 6000)}:${two(Math.floor(hundredths / 100) % 60)}.${two(hundredths % 100)}`;
}

function seconds(text) {
  const [, m, s] = /^(\d+):(\d\d\.\d\d)$/.exec(text);
  return Number(m) * 60 + Number(s);
}

async function openSession(browser, site, dir, name, text) {
  const file = join(dir, name);
  writeFileSync(file, text);
  const page = await browser.newPage();
  page.problems = [];
  page.on('pageerror', (error) => page.problems.push(String(error)));
  page.on('console', (m) => { if (m.type() === 'error') page.problems.push(m.text()); });
  await page.goto(site.url + 'watch.html', { waitUntil: 'load' });
  await (await page.$('#watch-file')).uploadFile(file);
  await b.until(`the player to start on ${name}`, () => page.evaluate(() => document.body.dataset.state),
    (state) => state === 'watching');
  return page;
}

// What the player stands on, when (seconds since it started playing), and
// what its bar reads: "frame F / L, T / TL".
function sample(page) {
  return page.evaluate(() => {
    const s = window.watchState;
    const bar = document.getElementById('frame').textContent;
    return { t: (performance.now() - s.startedAt) / 1000, frame: s.frame, last: s.last, bar, seeking: s.seeking };
  });
}

function readBar(bar) {
  const m = /^frame (\d+) \/ (\d+), (\d+:\d\d\.\d\d) \/ (\d+:\d\d\.\d\d)$/.exec(bar);
  b.check(m, `the bar reads '${bar}'`);
  return { frame: Number(m[1]), last: Number(m[2]), time: m[3], total: m[4] };
}

// Samples the player every ~100 ms while it plays, until it reaches its
// last frame or `forSeconds` have passed.
async function watchPlay(page, forSeconds) {
  const samples = [];
  for (;;) {
    const s = await sample(page);
    samples.push(s);
    if (s.frame === s.last || s.t > forSeconds) return samples;
    await b.sleep(100);
  }
}

async function withSession(browser, site, body) {
  const dir = mkdtempSync(join(tmpdir(), 'arena-web-pace-'));
  try {
    await body(dir);
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

const scenarios = {
  async 'fountain-pace'(browser, site) {
    await withSession(browser, site, async (dir) => {
      const text = await recordFountain(browser, site, 4);
      const { marks, frames } = readSession(text);
      const duration = recordedSeconds(marks, frames);
      b.check(marks.length > 4 && frames > 60 * duration * 3,
        `the fountain's page recorded ${frames} frames in ${duration} s, too few to tell its pace from 60 a second`);
      const page = await openSession(browser, site, dir, 'fountain.session', text);
      const samples = await watchPlay(page, 3 * duration + 5);
      const end = samples[samples.length - 1];
      b.check(end.frame === frames, `the player is at frame ${end.frame} of ${frames} after ${end.t.toFixed(2)} s`);
      for (const s of samples) {
        const bar = readBar(s.bar);
        const seen = recordedSeconds(marks, s.frame);
        b.check(bar.total === timeText(duration) && bar.last === frames,
          `the bar reads '${s.bar}', not the session's ${frames} frames in ${timeText(duration)}`);
        b.check(Math.abs(seconds(bar.time) - recordedSeconds(marks, bar.frame)) < 0.011,
          `the bar reads '${s.bar}': frame ${bar.frame} was seen at ${recordedSeconds(marks, bar.frame).toFixed(3)} s`);
        if (s.frame < frames) {
          b.check(Math.abs(seen - s.t) <= slack(s.t),
            `after ${s.t.toFixed(2)} s of play the player shows frame ${s.frame}, which the recording reached at ${seen.toFixed(2)} s`);
        }
      }
      const farthest = Math.max(...samples.filter((s) => s.frame < frames)
        .map((s) => Math.abs(recordedSeconds(marks, s.frame) - s.t)));
      b.check(end.t >= duration - slack(0) && end.t <= duration + slack(duration),
        `the session of ${duration.toFixed(2)} s played to its end in ${end.t.toFixed(2)} s`);
      b.check(page.problems.length === 0, page.problems.join('; '));
      console.log(`a fountain session of ${frames} frames in ${duration.toFixed(2)} s played to its end in ` +
        `${end.t.toFixed(2)} s, ${samples.length} looks, the farthest ${farthest.toFixed(2)} s from the recording; the bar: '${end.bar}'`);
      await page.close();
    });
  },

  async 'fountain-v1'(browser, site) {
    await withSession(browser, site, async (dir) => {
      const recorded = await recordFountain(browser, site, 2);
      const text = recorded.replace(/^#@ time .*\n/gm, '').replace(/^#@ session 2$/m, '#@ session 1');
      const { frames } = readSession(text);
      const page = await openSession(browser, site, dir, 'fountain-v1.session', text);
      const samples = await watchPlay(page, 3);
      for (const s of samples) {
        const bar = readBar(s.bar);
        b.check(bar.total === timeText(frames / 60) && bar.time === timeText(bar.frame / 60),
          `the bar reads '${s.bar}', not frames at 60 a second`);
        b.check(Math.abs(s.frame / 60 - s.t) <= slack(s.t),
          `after ${s.t.toFixed(2)} s of play the player shows frame ${s.frame}, not about ${Math.round(s.t * 60)}`);
      }
      b.check(page.problems.length === 0, page.problems.join('; '));
      const last = samples[samples.length - 1];
      console.log(`a first-version fountain session of ${frames} frames plays at 60 a second: frame ${last.frame} ` +
        `after ${last.t.toFixed(2)} s, the bar '${last.bar}'`);
      await page.close();
    });
  },

  async 'long-seek'(browser, site) {
    await withSession(browser, site, async (dir) => {
      const recorded = await recordFountain(browser, site, 1);
      // Its header and start-up check, then 40 s of no key at 15,000
      // frames a second, a time mark each half second.
      const head = recorded.slice(0, recorded.indexOf('\n', recorded.indexOf('#@ time 0 ')) + 1);
      const each = 7500;
      const marks = 80;
      let text = head;
      for (let m = 1; m <= marks; ++m) {
        text += `${String(each).padStart(10)}\n#@ time ${m * each} ${(m / 2).toFixed(6)}\n`;
      }
      const frames = each * marks;
      const page = await openSession(browser, site, dir, 'long.session', text);
      // When each key came, and when the pause button last changed.
      await page.evaluate(() => {
        window.pressedAt = {};
        window.addEventListener('keydown', (e) => { window.pressedAt[e.code] = performance.now(); }, true);
        new MutationObserver(() => {
          if (!window.pauseShownAt && document.getElementById('pause').textContent === 'Play') window.pauseShownAt = performance.now();
        })
          .observe(document.getElementById('pause'), { childList: true, characterData: true, subtree: true });
      });
      await page.keyboard.press('End');
      const progress = await b.until('the seek to say how far it is', () => page.evaluate(() => ({
        seeking: window.watchState.seeking,
        bar: document.getElementById('frame').textContent,
        note: document.getElementById('seek').hidden ? '' : document.getElementById('seek').textContent,
        title: document.title,
      })), (p) => p.seeking && p.note !== '');
      b.check(new RegExp(`^Going to frame ${frames}: \\d+% \\(Escape ends\\)$`).test(progress.note) &&
        progress.bar.startsWith(`going to frame ${frames}, `) && progress.title.includes(`going to frame ${frames}, `),
        `the seek says '${progress.note}', the bar '${progress.bar}', the title '${progress.title}'`);
      const percent = (note) => Number(/(\d+)%/.exec(note)[1]);
      const further = await b.until('the seek to go on', () => page.evaluate(() => document.getElementById('seek').textContent),
        (note) => percent(note) > percent(progress.note));

      // Space while it seeks: the player says it is paused at once.
      await page.keyboard.press('Space');
      const paused = await b.until('Space to pause during the seek', () => page.evaluate(() => ({
        paused: window.watchState.paused, seeking: window.watchState.seeking,
        after: window.pauseShownAt - window.pressedAt.Space, button: document.getElementById('pause').textContent,
      })), (p) => p.paused && p.button === 'Play');
      b.check(paused.after < answerMs, `Space during the seek took ${paused.after.toFixed(0)} ms to show`);

      await page.keyboard.press('Escape');
      const ended = await b.until('Escape to end the player during the seek', () => page.evaluate(() => ({
        state: document.body.dataset.state, frame: window.watchState.frame,
        after: window.watchState.endedAt - window.pressedAt.Escape,
      })), (e) => e.state === 'ended');
      b.check(ended.frame < frames && ended.after < answerMs,
        `Escape ended the player at frame ${ended.frame} ${ended.after.toFixed(0)} ms after the press`);
      b.check(page.problems.length === 0, page.problems.join('; '));
      console.log(`End in a session of ${frames} frames: '${progress.note}', then '${further}'; ` +
        `Space showed paused ${paused.after.toFixed(0)} ms and Escape ended it ${ended.after.toFixed(0)} ms after the press`);
      await page.close();
    });
  },
};

// The resident memory of the browser's processes of `type` ('renderer'), in
// MB, as the system counts it; none where the system has no /proc.
async function processMemory(browser, type) {
  const cdp = await browser.target().createCDPSession();
  const { processInfo } = await cdp.send('SystemInfo.getProcessInfo');
  await cdp.detach();
  return processInfo.filter((p) => p.type === type).map((p) => {
    try {
      return Number(/VmRSS:\s+(\d+)/.exec(readFileSync(`/proc/${p.id}/status`, 'utf8'))[1]) / 1024;
    } catch {
      return 0;
    }
  });
}

// The most the player's page may hold for a session: its WebAssembly
// memory and its script's heap (a session picked as a file is kept as the
// file, for Copy link, not as its bytes).
const mostPageMB = 256;

scenarios['large-session'] = async function (browser, site, longSession) {
  await withSession(browser, site, async (dir) => {
    const file = join(dir, 'long.session');
    const made = spawnSync(longSession, [file, '50'], { encoding: 'utf8' });
    b.check(made.status === 0, `${longSession}: status ${made.status}: ${made.error || made.stderr}`);
    const frames = Number(/(\d+) frames/.exec(made.stdout)[1]);
    const mb = statSync(file).size / (1024 * 1024);
    const page = await browser.newPage();
    page.problems = [];
    page.on('pageerror', (error) => page.problems.push(String(error)));
    page.on('console', (m) => { if (m.type() === 'error') page.problems.push(m.text()); });
    await page.goto(site.url + 'watch.html', { waitUntil: 'load' });
    const picked = performance.now();
    await (await page.$('#watch-file')).uploadFile(file);
    await b.until('the player to start on the 50 MB session', () => page.evaluate(() => document.body.dataset.state),
      (state) => state === 'watching', 4 * b.patienceMs);
    const loadS = (performance.now() - picked) / 1000;
    const s = await b.until('the session to play on', () => page.evaluate(() => ({ ...window.watchState })),
      (w) => w.frame > 60);
    b.check(s.last === frames && s.leftAt === -1, `the ${mb.toFixed(0)} MB session in the player: ${JSON.stringify(s)}`);
    // Played on ahead of the picture for a while, the player has kept all
    // the states it keeps.
    await b.sleep(15000);
    const memory = await page.evaluate(() => ({
      wasm: Module.HEAPU8.length / (1024 * 1024),
      played: window.watchState.leftAt,
    }));
    const cdp = await page.target().createCDPSession();
    await cdp.send('Performance.enable');
    const { metrics } = await cdp.send('Performance.getMetrics');
    const heap = metrics.find((m) => m.name === 'JSHeapTotalSize').value / (1024 * 1024);
    const renderers = await processMemory(browser, 'renderer');
    const total = memory.wasm + heap;
    b.check(memory.played === -1, `the session left its recording at frame ${memory.played}`);
    b.check(page.problems.length === 0, page.problems.join('; '));
    console.log(`a ${mb.toFixed(0)} MB session of ${frames} frames of arena play loaded in ${loadS.toFixed(2)} s; ` +
      `the page holds ${total.toFixed(0)} MB (WebAssembly ${memory.wasm.toFixed(0)} MB, script heap ${heap.toFixed(0)} MB); ` +
      `its renderer's resident memory ${Math.max(...renderers, 0).toFixed(0)} MB`);
    b.check(total <= mostPageMB, `the page holds ${total.toFixed(0)} MB for the session, more than ${mostPageMB} MB`);
    await page.close();
  });
};

const [siteDir, scenario, extra] = process.argv.slice(2);
if (!siteDir || !scenarios[scenario]) {
  console.error(`usage: node pace_test.mjs SITE_DIR (${Object.keys(scenarios).join(' | ')}) [LONG_SESSION]`);
  process.exit(2);
}
await b.runInBrowser(siteDir, (browser, site) => scenarios[scenario](browser, site, extra));
