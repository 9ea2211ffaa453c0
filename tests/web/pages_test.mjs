// The pages in the system's Chromium, driven as a player would: real key
// events through the DevTools protocol, the picture read back from the
// canvas. One scenario per run:
//
//   node pages_test.mjs SITE_DIR SCENARIO [SCREENSHOT_DIR]
//
// Prints what it checked; exits non-zero with the reason on a failure.
import { writeFileSync } from 'node:fs';
import * as b from './browser.mjs';

const white = 0xffffff;
const shipRed = 0xfa0000;
const readoutBlue = 0x0275be;
const hintBlue = 0x00b0d6;
const craftBlue = 0x0275fa;
const shotYellow = 0xc0c000;

// Two readings of a read-out are the same where each pixel is the text's or
// the background's in both: shots and craft fly over the read-outs whatever
// the keys do, and a pixel under one says nothing of the text.
function same(a, c) {
  const text = (p) => p === readoutBlue || p === 0;
  return a.length === c.length && a.every((p, i) => p === c[i] || !text(p) || !text(c[i]));
}

// The arena's first picture: the ship at the centre, the compass cross, the
// AI key hints and the read-outs.
async function checkArenaPicture(page, name) {
  await b.waitForFrames(page, 3);
  const size = await page.evaluate(() => [document.getElementById('screen').width,
    document.getElementById('screen').height]);
  b.check(size[0] === 640 && size[1] === 480, `${name}: canvas is ${size}, not 640x480`);
  const centre = await b.readPixels(page, 308, 228, 25, 25);
  b.check(b.count(centre, shipRed) >= 12, `${name}: no red ship outline around the centre (320, 240)`);
  const row = await b.readPixels(page, 50, 80, 61, 1);
  const column = await b.readPixels(page, 80, 50, 1, 61);
  b.check(row.every((p) => p === white), `${name}: the compass's horizontal bar (50..110, 80) is not all white`);
  b.check(column.every((p) => p === white), `${name}: the compass's vertical bar (80, 50..110) is not all white`);
  const angle = await b.readPixels(page, 320, 10, 200, 8);
  b.check(b.count(angle, readoutBlue) > 100, `${name}: no angle read-out at (320, 10)`);
  const positions = await b.readPixels(page, 320, 30, 200, 38);
  b.check(b.count(positions, readoutBlue) > 150, `${name}: no camera and position read-outs at (320, 30..60)`);
  const hints = await b.readPixels(page, 12, 200, 88, 18);
  b.check(b.count(hints, hintBlue) > 60, `${name}: no AI key hints at (12, 200)`);
  console.log(`${name}: ship at the centre, compass cross, read-outs and hints shown`);
}

const angleReadout = (page) => b.readPixels(page, 480, 10, 48, 8);

// Whether the angle read-out shows another angle than `before` within
// `frames` of the program's pictures. Every picture is read: a craft parked
// over the read-out hides its text, and one reading after a fixed count of
// frames could miss the turn.
async function turnsWithin(page, before, frames) {
  const mark = await b.frameMark(page);
  while (await b.framesSince(page, mark) < frames) {
    await b.waitFrames(page, 1, 'while the ship should turn');
    if (!same(before, await angleReadout(page))) return true;
  }
  return false;
}
const mainYReadout = (page) => b.readPixels(page, 368, 60, 96, 8);
const enemyShotRed = 0xde0a00;
const wholePicture = (page) => b.readPixels(page, 0, 0, 640, 480);

// Pixels where a craft outline came or went between two pictures. Enemy
// shots fly over the craft (the craft fire with the AI off too), so a pixel
// under a shot in either picture says nothing.
function craftChanges(before, after) {
  let changes = 0;
  for (let i = 0; i < before.length; ++i) {
    if (before[i] === enemyShotRed || after[i] === enemyShotRed) continue;
    if ((before[i] === craftBlue) !== (after[i] === craftBlue)) ++changes;
  }
  return changes;
}

// The pixels of the ship's shots in the picture, counted in the page.
function shotPixels(page) {
  return page.evaluate((colour) => {
    const canvas = document.getElementById('screen');
    const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    let n = 0;
    for (let i = 0; i < data.length; i += 4) {
      if (((data[i] << 16) | (data[i + 1] << 8) | data[i + 2]) === colour) ++n;
    }
    return n;
  }, shotYellow);
}

// With the fire key held, the shot pixels of the first picture that shows
// any, looked for in each picture up to `frames` frames on; 0 if none does.
// The first frame that sees the key fires, and one more each 10 frames; but
// a shot is lost when the craft's shots fill every slot there is, and gone
// at once when it hits a craft in front of the ship: a fixed number of
// frames may show none by chance.
async function shotsWithin(page, frames) {
  const mark = await b.frameMark(page);
  let shots = 0;
  while (shots === 0 && await b.framesSince(page, mark) < frames) {
    await b.waitFrames(page, 1, 'with the fire key held');
    shots = await shotPixels(page);
  }
  return shots;
}

// Holds `key` for `frames` of the program's frames, then lets it go and
// lets `after` frames more see it up. Frames, not a time: the program moves
// by frames, and a busy machine shows few in a given time.
async function hold(page, key, frames, after = 6) {
  await page.keyboard.down(key);
  await b.until(`${key} to be held`, () => b.keyHeld(page, key));
  await b.waitFrames(page, frames, `with ${key} held`);
  await page.keyboard.up(key);
  await b.until(`${key} to be let go`, () => b.keyHeld(page, key), (held) => !held);
  await b.waitFrames(page, after, `after ${key} was let go`);
}

// Holds Escape until the program has ended (it shows no frames after), then
// checks what the page says.
async function quit(page, name) {
  await page.keyboard.down('Escape');
  await waitEnded(page, name);
  await page.keyboard.up('Escape');
}

async function waitEnded(page, name) {
  await b.until(`${name}: the page to say the program has ended`,
    () => page.evaluate(() => document.body.dataset.state), (state) => state === 'ended');
  const text = await page.$eval('#message p', (m) => m.textContent);
  b.check(/has ended/.test(text) && /start it again/.test(text), `${name}: end message reads '${text}'`);
  b.check(await page.$('#again') !== null, `${name}: no button to start again`);
  console.log(`${name}: ended, and the page says "${text}"`);
}

// Waits until all the fountain's particles are in flight (ten a frame, ten
// thousand of them: 1000 frames; the fountain looks at its key once a frame)
// and a picture of that has been shown. Frames, not a time: a busy machine
// runs fewer in a given time.
async function fullStream(page) {
  const polls = await page.evaluate(() => Module.keyPolls());
  await b.until('1000 frames of the fountain', () => page.evaluate(() => Module.keyPolls()),
    (now) => now >= polls + 1000);
  await b.waitFrames(page, 2, 'of the whole stream');
}

const scenarios = {
  async 'arena-picture'(browser, site) {
    for (const name of ['arena', 'arena_lockcam']) {
      const page = await b.openProgram(browser, site, `${name}.html`);
      await checkArenaPicture(page, name);
      b.check(page.problems.length === 0, `${name}: ${page.problems.join('; ')}`);
      await page.close();
    }
  },

  async 'arena-keys'(browser, site) {
    const page = await b.openProgram(browser, site, 'arena.html');
    await checkArenaPicture(page, 'arena');

    // The craft move under the AI; with it off (key 2) they keep still.
    // Frames, not a time, between the pictures compared (a frame is 1/60 s of
    // play): a busy machine shows few frames in a given time.
    let moving = false;
    for (let i = 0; i < 20 && !moving; ++i) {
      const before = await wholePicture(page);
      await b.waitFrames(page, 15, 'between two pictures of the craft');
      moving = b.count(before, craftBlue) > 0 && craftChanges(before, await wholePicture(page)) > 0;
    }
    b.check(moving, 'no craft seen moving with the AI on');
    await hold(page, 'Digit2', 9, 12);
    const still = await wholePicture(page);
    await b.waitFrames(page, 30, 'with the AI off');
    const offChanges = craftChanges(still, await wholePicture(page));
    b.check(b.count(still, craftBlue) > 0 && offChanges === 0,
      `craft still move after key 2 (AI off): ${offChanges} pixels changed`);
    await hold(page, 'Digit1', 9);
    const resumed = await wholePicture(page);
    await b.waitFrames(page, 30, 'with the AI on again');
    b.check(craftChanges(resumed, await wholePicture(page)) > 0, 'craft keep still after key 1 (AI on)');
    console.log('keys 2 and 1 switch the AI off and on');

    // Seen after the backend's own handler: the browser must not act on the keys.
    await page.evaluate(() => {
      window.keysLeftToPage = [];
      window.addEventListener('keydown', (e) => { if (!e.defaultPrevented) window.keysLeftToPage.push(e.code); });
    });
    const angle = await angleReadout(page);
    await hold(page, 'ArrowRight', 24);
    b.check(!same(angle, await angleReadout(page)), 'holding Right does not change the angle read-out');
    console.log('Right held turns the ship');

    const mainY = await mainYReadout(page);
    await hold(page, 'ArrowUp', 24);
    b.check(!same(mainY, await mainYReadout(page)), 'holding Up does not change the mainY read-out');
    console.log('Up held moves the ship');

    b.check(await shotPixels(page) === 0, 'a shot on screen before Space');
    // Held for frames, not for a time: a busy machine may show few frames in
    // a short time.
    await page.keyboard.down('Space');
    await b.until('Space to be held', () => b.keyHeld(page, 'Space'));
    const shots = await shotsWithin(page, 300);
    await page.keyboard.up('Space');
    b.check(shots > 0, 'Space held for 300 frames fires no shot');
    console.log(`Space fires (${shots} shot pixels)`);

    const leftToPage = await page.evaluate(() => window.keysLeftToPage);
    b.check(leftToPage.length === 0, `keys left to the browser to scroll with: ${leftToPage}`);

    await quit(page, 'arena');
    b.check(page.problems.length === 0, page.problems.join('; '));
  },

  async 'blur-releases-keys'(browser, site) {
    const page = await b.openProgram(browser, site, 'arena.html');
    await b.waitForFrames(page, 3);
    // What a failure below needs to be told apart: a focus the page lost
    // (which lets the key go), or a canvas that stood still.
    await page.evaluate(() => {
      window.blursSeen = 0;
      window.addEventListener('blur', () => { ++window.blursSeen; });
    });
    // Pressed once the page has the focus: the page lets its keys go when it
    // loses it, and a press while the focus is still settling tests nothing.
    await b.until('the page to have the focus', () => page.evaluate(() => document.hasFocus()));
    await page.keyboard.down('ArrowRight');
    await b.until('Right to be held', () => b.keyHeld(page, 'ArrowRight'));
    await b.waitFrames(page, 18, 'with Right held');
    const pictureBefore = await wholePicture(page);
    if (!await turnsWithin(page, await angleReadout(page), 120)) {
      const state = await page.evaluate(() => ({
        held: Module.keyHeld('ArrowRight'), focused: document.hasFocus(), blurs: window.blursSeen,
        hidden: document.hidden,
      }));
      const moved = craftChanges(pictureBefore, await wholePicture(page));
      b.check(false, `Right held does not turn the ship in 120 frames (Right ${state.held ? 'held' : 'up'}, ` +
        `page ${state.focused ? 'focused' : 'not focused'}${state.hidden ? ', hidden' : ''}, ` +
        `${state.blurs} blur events, ${moved} craft pixels changed on the canvas meanwhile)`);
    }
    // Another tab takes the focus while Right is still down, so this page
    // never sees the key come up; then this one comes back to the front.
    const other = await browser.newPage();
    await other.bringToFront();
    await b.until('the page to lose the focus to another tab',
      () => page.evaluate(() => document.hasFocus()), (focused) => !focused);
    // Back in front, the picture is first brought up to date: a canvas
    // read straight away may still show a frame from before the blur.
    await page.bringToFront();
    await b.waitFrames(page, 10, 'back in front');
    const after = await angleReadout(page);
    await b.waitFrames(page, 24, 'back in front');
    const later = await angleReadout(page);
    const rightHeld = await page.evaluate(() => Module.keyHeld('ArrowRight'));
    b.check(same(after, later), `the ship still turns after the page lost focus (Right ${rightHeld ? 'held' : 'up'}; ` +
      `pixels ${after.map((p, i) => [i, p, later[i]]).filter(([, x, y]) => x !== y).slice(0, 4)
        .map(([i, x, y]) => `${i}: ${x.toString(16)} -> ${y.toString(16)}`).join(', ')})`);
    await page.keyboard.up('ArrowRight');
    console.log('losing focus releases a held key');
  },

  async 'full-screen'(browser, site) {
    const page = await b.openProgram(browser, site, 'arena.html');
    await b.waitForFrames(page, 3);
    const isFull = () => page.evaluate(() => document.fullscreenElement !== null);
    const altEnter = async () => {
      await page.keyboard.down('AltLeft');
      await page.keyboard.press('Enter');
      await page.keyboard.up('AltLeft');
    };
    // The browser switches when it gets round to it: wait for the switch.
    const becomes = (full, how) => b.until(`${how} to switch full screen ${full ? 'on' : 'off'}`,
      isFull, (now) => now === full);
    await altEnter();
    await becomes(true, 'Alt+Enter');
    await altEnter();
    await becomes(false, 'Alt+Enter');
    await page.click('#fullscreen');
    await becomes(true, 'the button');
    await page.click('#fullscreen');
    await becomes(false, 'the button');
    console.log('Alt+Enter and the button switch full screen on and off');
  },

  async 'arena-pacing'(browser, site) {
    const page = await b.openProgram(browser, site, 'arena.html');
    await b.waitForFrames(page, 3);
    // A second of frames to settle after the start.
    await b.waitFrames(page, 60, 'to settle');
    // Exactly 5 s of the page's own clock, however late this script is woken.
    const start = await b.frameMark(page);
    await b.until('5 s of the page\'s clock', () => page.evaluate(() => performance.now()),
      (now) => now >= start + 5000);
    const times = await page.evaluate((start) => Module.framesShown.filter((t) => t >= start && t <= start + 5000),
      start);
    const periods = times.slice(1).map((t, i) => t - times[i]).sort((x, y) => x - y);
    const median = periods[periods.length >> 1];
    console.log(`arena: ${periods.length} frame periods over 5 s, median ${median.toFixed(2)} ms ` +
      `(shortest ${periods[0].toFixed(2)}, longest ${periods[periods.length - 1].toFixed(2)})`);
    b.check(periods.length > 250, `only ${periods.length} frames in 5 s`);
    b.check(median >= 16.1 && median <= 17.3, `median frame period ${median} ms is outside 16.1..17.3 ms`);
  },

  async 'fountain-picture'(browser, site) {
    const page = await b.openProgram(browser, site, 'fountain.html');
    await b.waitForFrames(page, 3);
    await fullStream(page);
    const size = await page.evaluate(() => [document.getElementById('screen').width,
      document.getElementById('screen').height]);
    b.check(size[0] === 800 && size[1] === 600, `fountain: canvas is ${size}, not 800x600`);
    const pixels = await b.readPixels(page, 0, 0, 800, 600);
    let corner = 0, beyond = 0, other = 0;
    pixels.forEach((p, i) => {
      const x = i % 800, y = Math.floor(i / 800);
      if (p === white) {
        if (x < 220 && y < 220) ++corner; else if (x >= 260 || y >= 260) ++beyond;
      } else if (p !== 0) {
        ++other;
      }
    });
    b.check(corner > 1000, `fountain: only ${corner} white pixels near the top-left corner`);
    b.check(beyond === 0, `fountain: ${beyond} white pixels far from the stream`);
    b.check(other === 0, `fountain: ${other} pixels neither black nor white`);
    b.check((await b.readPixels(page, 0, 0, 3, 3)).some((p) => p === white), 'fountain: nothing at the corner itself');
    console.log(`fountain: the stream from the top-left corner (${corner} white pixels)`);
    await quit(page, 'fountain');
    await Promise.all([page.waitForNavigation({ timeout: b.patienceMs }), page.keyboard.press('Enter')]);
    await b.waitForFrames(page, 3);
    console.log('fountain: Enter starts it again');
  },

  async 'missing-parts'(browser, site) {
    const cases = [
      { name: 'no WebAssembly', setup: () => { delete window.WebAssembly; }, text: /does not run WebAssembly/ },
      { name: 'no 2D canvas', setup: () => { HTMLCanvasElement.prototype.getContext = () => null; },
        text: /cannot draw on a canvas/ },
      { name: 'no canvas element',
        setup: () => document.addEventListener('DOMContentLoaded', () => document.getElementById('screen').remove()),
        text: /cannot show its picture: no canvas on the page/ },
    ];
    for (const c of cases) {
      const page = await b.openProgram(browser, site, 'arena.html', c.setup);
      await b.until(`${c.name}: the page to say why it cannot run`,
        () => page.evaluate(() => document.body.dataset.state), (state) => state === 'failed');
      const text = await page.$eval('#message', (m) => m.textContent);
      b.check(c.text.test(text), `${c.name}: the page says '${text}'`);
      console.log(`${c.name}: "${text}"`);
      await page.close();
    }
  },

  // The on-screen keys of a touch screen, through the DevTools protocol's
  // touch events: several held at once, a finger sliding off a key lets it
  // go, a key held on the keyboard too stays down, and quit ends the game.
  async 'touch'(browser, site) {
    const page = await browser.newPage();
    await page.setViewport({ width: 844, height: 390, deviceScaleFactor: 1, isMobile: true, hasTouch: true });
    await page.goto(site.url + 'arena.html', { waitUntil: 'load' });
    await b.waitForFrames(page, 3);
    const cdp = await page.target().createCDPSession();
    const centres = await page.$$eval('#touch [data-key]', (all) => Object.fromEntries(all.map((k) => {
      const r = k.getBoundingClientRect();
      return [k.dataset.key, { x: r.left + r.width / 2, y: r.top + r.height / 2 }];
    })));
    // Counted after the page's own handlers, which were there first: a touch
    // event counted has been taken by the page.
    await page.evaluate(() => {
      window.touchesTaken = 0;
      for (const type of ['touchstart', 'touchmove', 'touchend', 'touchcancel']) {
        window.addEventListener(type, () => { ++window.touchesTaken; }, { passive: true });
      }
    });
    const taken = () => page.evaluate(() => window.touchesTaken);
    const fingers = {};
    const send = async (type) => {
      const before = await taken();
      await cdp.send('Input.dispatchTouchEvent', { type, touchPoints: type === 'touchEnd' ? [] : Object.values(fingers) });
      await b.until(`the page to take the ${type}`, taken, (n) => n > before);
    };
    const down = async (id, at) => { fingers[id] = { ...at, id }; await send('touchStart'); };
    const move = async (id, at) => { fingers[id] = { ...at, id }; await send('touchMove'); };
    const held = () => page.evaluate(() => ['ArrowUp', 'ArrowLeft', 'ArrowRight', 'Space', 'KeyM', 'Digit1',
      'Digit2', 'Escape'].filter((k) => Module.keyHeld(k)).join(' '));
    const picture = await page.evaluate(() => {
      const r = document.getElementById('screen').getBoundingClientRect();
      return { x: r.left + r.width / 2, y: r.top + r.height / 4 };
    });

    await down(1, centres.ArrowUp);
    await down(2, centres.ArrowRight);
    b.check(await held() === 'ArrowUp ArrowRight', `two fingers hold '${await held()}', not thrust and right`);
    const angle = await angleReadout(page), mainY = await mainYReadout(page);
    await down(3, centres.Space);
    b.check(await held() === 'ArrowUp ArrowRight Space', `three fingers hold '${await held()}'`);
    // Held for frames, not for a time: a busy machine shows few in 300 ms.
    await b.waitFrames(page, 18, 'with three fingers down');
    b.check(await turnsWithin(page, angle, 120), 'turning right by touch does not change the angle read-out in 120 frames');
    b.check(!same(mainY, await mainYReadout(page)), 'thrust by touch does not move the ship');
    const shots = await shotsWithin(page, 300);
    b.check(shots > 0, 'fire held by touch for 300 frames fires no shot');
    console.log(`thrust, right and fire held by three fingers at once: the ship turns, moves and fires (${shots} shot pixels)`);

    await move(1, picture);
    b.check(await held() === 'ArrowRight Space', `after thrust's finger slid off, '${await held()}' held`);
    await move(2, centres.ArrowLeft);
    b.check(await held() === 'ArrowLeft Space', `after right's finger slid onto left, '${await held()}' held`);
    console.log('a finger sliding off a key lets it go; sliding onto another holds that one');
    await send('touchEnd');
    for (const id of Object.keys(fingers)) delete fingers[id];
    b.check(await held() === '', `after the fingers lifted, '${await held()}' held`);
    // The shots fired go off the screen first: one flying across the angle
    // read-out would change it.
    await b.waitFrames(page, 90, 'for the shots to leave the screen');
    const still = await angleReadout(page);
    await b.waitFrames(page, 18, 'after the fingers lifted');
    b.check(same(still, await angleReadout(page)), 'the ship still turns after the fingers lifted');
    console.log('lifting the fingers lets every key go, and the ship stops turning');

    await page.keyboard.down('ArrowLeft');
    await b.until('Left to be held on the keyboard', () => b.keyHeld(page, 'ArrowLeft'));
    await down(4, centres.ArrowLeft);
    await send('touchEnd');
    delete fingers[4];
    b.check(await held() === 'ArrowLeft', `Left held on the keyboard is '${await held()}' after a touch of left`);
    await page.keyboard.up('ArrowLeft');
    await b.until('no key held after the keyboard let Left go', held, (keys) => keys === '');
    console.log('a key held on the keyboard stays down when a finger lets go of it');

    // Held until the program has ended: the keys are looked at once a
    // frame, and a touch lifted before the next look is no press at all.
    await down(5, centres.Escape);
    await waitEnded(page, 'arena by touch');
    await send('touchEnd');

    const fountain = await browser.newPage();
    await fountain.setViewport({ width: 390, height: 844, deviceScaleFactor: 1, isMobile: true, hasTouch: true });
    await fountain.goto(site.url + 'fountain.html', { waitUntil: 'load' });
    await b.waitForFrames(fountain, 3);
    await fountain.touchscreen.tap(195, 420);
    await waitEnded(fountain, 'fountain by a tap');
  },

  // Gamepads through a scripted navigator.getGamepads in the standard
  // layout: each control holds the keyboard's key, the stick has a dead
  // zone, pulling the gamepad out lets go of everything, Back quits; in the
  // fountain any button is its key.
  async 'gamepad'(browser, site) {
    const fakeGamepads = () => {
      const pad = { id: 'scripted gamepad', index: 0, connected: true, mapping: 'standard', timestamp: 0,
        axes: [0, 0, 0, 0], buttons: Array.from({ length: 17 }, () => ({ pressed: false, value: 0 })) };
      let plugged = [];
      Object.defineProperty(Navigator.prototype, 'getGamepads', { value: () => plugged, configurable: true });
      const tell = (type) => {
        const event = new Event(type);
        event.gamepad = pad;
        window.dispatchEvent(event);
      };
      window.pad = pad;
      window.plugIn = () => { plugged = [pad]; tell('gamepadconnected'); };
      window.pullOut = () => { plugged = []; tell('gamepaddisconnected'); };
    };
    const page = await b.openProgram(browser, site, 'arena.html', fakeGamepads);
    await b.waitForFrames(page, 3);
    await page.evaluate(() => window.plugIn());
    const names = ['ArrowUp', 'ArrowLeft', 'ArrowRight', 'Space', 'KeyM', 'Digit1', 'Digit2', 'Escape'];
    const held = () => page.evaluate((names) => names.filter((k) => Module.keyHeld(k)).join(' '), names);
    const settle = () => page.evaluate(() => new Promise((done) =>
      requestAnimationFrame(() => requestAnimationFrame(done))));
    const set = async (buttons, axes) => {
      await page.evaluate((buttons, axes) => {
        pad.buttons.forEach((button, i) => { button.pressed = buttons.includes(i); button.value = button.pressed ? 1 : 0; });
        pad.axes = axes;
      }, buttons, axes);
      await settle();
    };
    const cases = [
      { name: 'A', buttons: [0], axes: [0, 0], held: 'Space' },
      { name: 'B', buttons: [1], axes: [0, 0], held: 'KeyM' },
      { name: 'X', buttons: [2], axes: [0, 0], held: 'KeyM' },
      { name: 'left shoulder', buttons: [4], axes: [0, 0], held: 'Digit1' },
      { name: 'right shoulder', buttons: [5], axes: [0, 0], held: 'Digit2' },
      { name: 'D-pad up', buttons: [12], axes: [0, 0], held: 'ArrowUp' },
      { name: 'D-pad left', buttons: [14], axes: [0, 0], held: 'ArrowLeft' },
      { name: 'D-pad right', buttons: [15], axes: [0, 0], held: 'ArrowRight' },
      { name: 'stick up', buttons: [], axes: [0, -0.9], held: 'ArrowUp' },
      { name: 'stick left', buttons: [], axes: [-0.9, 0], held: 'ArrowLeft' },
      { name: 'stick right', buttons: [], axes: [0.9, 0], held: 'ArrowRight' },
      { name: 'stick a little left', buttons: [], axes: [-0.3, 0.2], held: '' },
      { name: 'thrust, right and fire at once', buttons: [0, 15], axes: [0, -0.9],
        held: 'ArrowUp ArrowRight Space' },
    ];
    for (const c of cases) {
      await set(c.buttons, c.axes);
      b.check(await held() === c.held, `${c.name}: holds '${await held()}', not '${c.held}'`);
      await set([], [0, 0]);
      b.check(await held() === '', `${c.name} let go: '${await held()}' still held`);
    }
    console.log(`${cases.length} controls and combinations hold the keyboard's keys`);

    await set([15], [0, 0]);
    const angle = await angleReadout(page);
    b.check(await turnsWithin(page, angle, 120),
      `the D-pad held right does not turn the ship in 120 frames (held: '${await held()}')`);
    await page.evaluate(() => window.pullOut());
    await settle();
    b.check(await held() === '', `pulled out with right held: '${await held()}' still held`);
    await b.waitFrames(page, 6, 'after the gamepad was pulled out');
    const still = await angleReadout(page);
    await b.waitFrames(page, 18, 'after the gamepad was pulled out');
    b.check(same(still, await angleReadout(page)), 'the ship still turns after the gamepad was pulled out');
    console.log('the D-pad turns the ship; pulling the gamepad out lets the key go and the ship stops');

    await page.evaluate(() => { pad.buttons[15].pressed = false; window.plugIn(); });
    await settle();
    b.check(await held() === '', `plugged in again: '${await held()}' held`);
    await set([8], [0, 0]);
    await waitEnded(page, 'arena by Back');
    await page.close();

    const fountain = await b.openProgram(browser, site, 'fountain.html', fakeGamepads);
    await b.waitForFrames(fountain, 3);
    await fountain.evaluate(() => { pad.buttons[3].pressed = true; window.plugIn(); });
    await waitEnded(fountain, 'fountain by Y');
  },

  // The page loads the build with WebAssembly's vectors where the browser
  // has them, and the plain one where it does not; both run.
  async 'build-choice'(browser, site) {
    const cases = [
      { name: 'vectors', setup: null, build: 'simd', file: 'simd/fountain.wasm' },
      { name: 'no vectors', setup: () => {
        const validate = WebAssembly.validate;
        // A module with a vector instruction is refused, as an old browser would.
        WebAssembly.validate = (bytes) => !new Uint8Array(bytes).includes(253) && validate(bytes);
      }, build: 'plain', file: 'fountain.wasm' },
    ];
    for (const c of cases) {
      const loaded = [];
      const page = await browser.newPage();
      page.on('response', (response) => loaded.push(new URL(response.url()).pathname.slice(1)));
      if (c.setup) await page.evaluateOnNewDocument(c.setup);
      await page.goto(site.url + 'fountain.html', { waitUntil: 'load' });
      await b.waitForFrames(page, 3);
      const build = await page.evaluate(() => document.body.dataset.build);
      b.check(build === c.build, `${c.name}: the page chose the ${build} build`);
      b.check(loaded.includes(c.file), `${c.name}: ${c.file} not loaded (${loaded.join(' ')})`);
      const white = b.count(await b.readPixels(page, 0, 0, 100, 100), 0xffffff);
      b.check(white > 0, `${c.name}: no stream drawn`);
      console.log(`${c.name}: the ${build} build, ${c.file}, runs`);
      await page.close();
    }
  },

  // At each window size the picture fills the window with its aspect kept,
  // and no control covers a pixel of it: beside it where the black bars
  // leave room, otherwise over it only until the mouse has rested 2 s.
  async 'layout'(browser, site) {
    const sizes = [
      { width: 640, height: 480 }, { width: 1280, height: 720 }, { width: 1920, height: 1080 },
      { width: 390, height: 844, phone: true }, { width: 844, height: 390, phone: true },
    ];
    for (const size of sizes) {
      for (const program of ['arena', 'fountain']) {
        const name = `${program} at ${size.width}x${size.height}`;
        const page = await browser.newPage();
        await page.setViewport({ width: size.width, height: size.height, deviceScaleFactor: 1,
          isMobile: !!size.phone, hasTouch: !!size.phone });
        await page.goto(site.url + `${program}.html`, { waitUntil: 'load' });
        await b.waitForFrames(page, 3);
        await b.freezePicture(page);
        const [r, picture, place] = await page.evaluate(() => {
          const c = document.getElementById('screen');
          const box = c.getBoundingClientRect();
          return [{ left: box.left, top: box.top, width: box.width, height: box.height },
            [c.width, c.height], document.getElementById('bar').dataset.place];
        });
        const fillsWidth = Math.abs(r.width - size.width) <= 1, fillsHeight = Math.abs(r.height - size.height) <= 1;
        b.check(fillsWidth || fillsHeight, `${name}: the picture is ${r.width}x${r.height}, filling neither side`);
        b.check(Math.abs(r.width / r.height - picture[0] / picture[1]) < 0.01,
          `${name}: the picture is ${r.width}x${r.height}, not ${picture[0]}:${picture[1]}`);
        b.check(Math.abs(2 * r.left + r.width - size.width) <= 1 && Math.abs(2 * r.top + r.height - size.height) <= 1,
          `${name}: the picture at (${r.left}, ${r.top}) is not centred`);
        const save = (shot, tag) => {
          if (shotsDir) writeFileSync(`${shotsDir}/${program}-${size.width}x${size.height}${tag}.png`, shot.png);
        };
        let fade = '';
        if (place === 'over') {
          // When the mouse last moved and when the controls last faded, by
          // the page's clock; the mouse's time is taken after the page's
          // own handler has woken the controls.
          await page.evaluate(() => {
            const bar = document.getElementById('bar');
            window.barWatch = { movedAt: -1, fadedAt: -1 };
            window.addEventListener('mousemove', () => {
              barWatch.movedAt = performance.now();
              barWatch.fadedAt = -1;
            }, { passive: true });
            new MutationObserver(() => {
              if (bar.classList.contains('faded') && barWatch.fadedAt < 0) barWatch.fadedAt = performance.now();
            }).observe(bar, { attributes: true, attributeFilter: ['class'] });
          });
          const bar = () => page.evaluate(() => {
            const style = getComputedStyle(document.getElementById('bar'));
            return { ...barWatch, opacity: style.opacity, visibility: style.visibility };
          });
          // The controls show over the picture while the mouse moves: the
          // screenshot must see them there, or it could not see them at all.
          // It is taken once they have come in whole, and counts only if
          // they had not begun to fade again by its end (a busy machine may
          // take the whole rest of 2 s over a screenshot).
          let moving = null;
          const start = performance.now();
          while (moving === null) {
            await page.mouse.move(size.width / 2, size.height / 2);
            await page.mouse.move(size.width / 2 + 5, size.height / 2 + 5);
            await b.until(`${name}: the controls to show over the picture while the mouse moves`, bar,
              (w) => w.opacity === '1' && w.visibility === 'visible' && w.fadedAt < 0);
            const shot = await b.coveredPixels(page);
            const w = await bar();
            if (w.fadedAt < 0) moving = shot;
            else b.check(performance.now() - start < b.patienceMs,
              `${name}: the controls faded before each screenshot of them was done (${JSON.stringify(w)})`);
          }
          save(moving, '-moving');
          b.check(moving.covered > 0, `${name}: no control shows over the picture while the mouse moves`);
          // Then they fade once the mouse has rested 2 s, and the picture
          // is judged when the fading is over.
          const faded = await b.until(`${name}: the controls over the picture to fade after the mouse rested`,
            bar, (w) => w.fadedAt >= 0 && w.visibility === 'hidden');
          const rested = faded.fadedAt - faded.movedAt;
          b.check(rested >= 1990,
            `${name}: the controls faded ${rested.toFixed(0)} ms after the mouse last moved, before it had rested 2 s`);
          fade = `, fading ${rested.toFixed(0)} ms after the mouse last moved`;
        }
        const shot = await b.coveredPixels(page);
        save(shot, '');
        b.check(shot.covered === 0,
          `${name}: ${shot.covered} pixels of the picture covered (controls ${place}), at ${shot.places.join(' ')}`);
        console.log(`${name}: the picture fills ${r.width}x${r.height} at (${r.left}, ${r.top}), ` +
          `controls ${place}, no pixel of it covered${fade}`);
        await page.close();
      }
    }
  },

  // The index shows the programs' frames at one pixel a pixel, or smaller
  // with smoothing, never with pixels dropped; every page has its icon.
  async 'index'(browser, site) {
    for (const width of [1280, 390]) {
      const page = await browser.newPage();
      await page.setViewport({ width, height: 800, deviceScaleFactor: 1 });
      await page.goto(site.url + 'index.html', { waitUntil: 'load' });
      const pictures = await page.$$eval('.program img', (all) => all.map((img) => ({
        src: img.getAttribute('src'), natural: img.naturalWidth, shown: img.clientWidth,
        fit: getComputedStyle(img).objectFit, rendering: getComputedStyle(img).imageRendering })));
      for (const p of pictures) {
        b.check(p.natural > 0, `index at ${width}: ${p.src} does not load`);
        b.check(p.rendering === 'auto', `index at ${width}: ${p.src} drawn with image-rendering ${p.rendering}`);
        const oneToOne = p.fit === 'none' || p.shown === p.natural;
        b.check(oneToOne || width < p.natural, `index at ${width}: ${p.src} shown ${p.shown} wide, not ${p.natural}`);
        console.log(`index at ${width}: ${p.src} ${p.fit === 'none' ? 'cropped at' : 'shown'} ${p.shown} ` +
          `of ${p.natural} pixels, ${oneToOne ? 'one to one' : 'smoothed'}`);
      }
      await page.close();
    }
    for (const file of ['index.html', 'arena.html', 'arena_lockcam.html', 'fountain.html']) {
      const page = await browser.newPage();
      await page.goto(site.url + file, { waitUntil: 'load' });
      const icon = await page.$eval('link[rel=icon]', (l) => l.href);
      const loaded = await page.evaluate(async (href) => {
        const image = new Image();
        image.src = href;
        await image.decode();
        return image.naturalWidth;
      }, icon);
      b.check(loaded === 32, `${file}: its icon ${icon} is ${loaded} pixels wide, not 32`);
      console.log(`${file}: icon ${icon.split('/').pop()}`);
      await page.close();
    }
  },

  // Not a check: frames per second of the fountain over 10 s.
  async 'fountain-fps'(browser, site) {
    const page = await b.openProgram(browser, site, 'fountain.html');
    await b.waitForFrames(page, 3);
    await fullStream(page);
    const [polls0, shown0, t0] = await page.evaluate(() => [Module.keyPolls(), Module.framesShown.length, performance.now()]);
    await b.sleep(10000);
    const [polls1, shown1, t1] = await page.evaluate(() => [Module.keyPolls(), Module.framesShown.length, performance.now()]);
    const seconds = (t1 - t0) / 1000;
    const build = await page.evaluate(() => document.body.dataset.build);
    console.log(`fountain in headless Chromium: ${((polls1 - polls0) / seconds).toFixed(0)} frames/s, ` +
      `${((shown1 - shown0) / seconds).toFixed(1)} pictures shown/s, over ${seconds.toFixed(1)} s ` +
      `(the ${build} build)`);
    await page.close();
    // From the start of loading to the first picture on the canvas, on a
    // local server, nothing cached.
    for (const program of ['arena', 'arena_lockcam', 'fountain']) {
      const fresh = await browser.createBrowserContext();
      const tab = await fresh.newPage();
      await tab.goto(site.url + `${program}.html`, { waitUntil: 'load' });
      await b.waitForFrames(tab, 1);
      const first = await tab.evaluate(() => Module.framesShown[0]);
      console.log(`${program}: first picture ${first.toFixed(0)} ms after the page began to load`);
      await fresh.close();
    }
  },
};

const [siteDir, scenario, shotsDir] = process.argv.slice(2);
if (!siteDir || !scenarios[scenario]) {
  console.error(`usage: node pages_test.mjs SITE_DIR (${Object.keys(scenarios).join(' | ')})`);
  process.exit(2);
}
await b.runInBrowser(siteDir, (browser, site) => scenarios[scenario](browser, site));
