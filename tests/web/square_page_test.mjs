// The example's page (square.html, made from web/page.html.in), driven as a
// player would: the index links it, the square starts in the middle, each
// arrow moves it its way and leaves its trail, and Escape ends it as the
// game pages end; the session the page recorded of it replays natively,
// every check agreeing, through each place the canvas showed it resting.
//
//   node square_page_test.mjs SITE_DIR NATIVE_SQUARE_REPLAY
import { spawnSync } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import * as b from './browser.mjs';

const width = 320;
const height = 240;
const side = 8;
const squareYellow = 0xffd040;
const trailBlue = 0x3060a0;

// Where the square is: the box of its pixels, and how many the trail has.
async function lookAt(page) {
  const pixels = await b.readPixels(page, 0, 0, width, height);
  const box = { left: width, top: height, right: -1, bottom: -1, pixels: 0 };
  pixels.forEach((p, i) => {
    if (p !== squareYellow) return;
    const x = i % width, y = Math.floor(i / width);
    box.left = Math.min(box.left, x);
    box.top = Math.min(box.top, y);
    box.right = Math.max(box.right, x);
    box.bottom = Math.max(box.bottom, y);
    ++box.pixels;
  });
  box.trail = b.count(pixels, trailBlue);
  return box;
}

function checkSquare(box, what) {
  b.check(box.pixels === side * side && box.right - box.left === side - 1 &&
    box.bottom - box.top === side - 1,
  `${what}: the square is ${box.pixels} pixels in (${box.left}, ${box.top})..(${box.right}, ${box.bottom}), ` +
    `not ${side}x${side}`);
}

// Each arrow: the way it moves the square (x, y).
const arrows = [
  { key: 'ArrowRight', dx: 1, dy: 0 },
  { key: 'ArrowUp', dx: 0, dy: -1 },
  { key: 'ArrowLeft', dx: -1, dy: 0 },
  { key: 'ArrowDown', dx: 0, dy: 1 },
];

await b.runInBrowser(process.argv[2], async (browser, site) => {
  const index = await browser.newPage();
  await index.goto(site.url + 'index.html', { waitUntil: 'load' });
  b.check(await index.$('a[href="square.html"]') !== null, 'the index has no link to square.html');
  await index.close();

  const page = await b.openProgram(browser, site, 'square.html');
  await b.waitForFrames(page, 3);
  const [title, size] = await page.evaluate(() => [document.title,
    [document.getElementById('screen').width, document.getElementById('screen').height]]);
  b.check(title === 'square', `the page's title is '${title}'`);
  b.check(size[0] === width && size[1] === height, `the canvas is ${size}, not ${width}x${height}`);
  let at = await lookAt(page);
  checkSquare(at, 'at the start');
  b.check(at.left === (width - side) / 2 && at.top === (height - side) / 2,
    `the square starts at (${at.left}, ${at.top}), not in the middle`);
  b.check(at.trail === 0, `${at.trail} trail pixels before the square has moved`);
  console.log(`square: in the middle at (${at.left}, ${at.top})`);
  const rests = [];

  // Looked at while the arrow is held: the trail shrinks back into the
  // square once it has rested for as many frames as the trail is long.
  for (const arrow of arrows) {
    await page.keyboard.down(arrow.key);
    await b.until(`${arrow.key} to be held`, () => b.keyHeld(page, arrow.key));
    await b.waitFrames(page, 10, `with ${arrow.key} held`);
    const now = await lookAt(page);
    await page.keyboard.up(arrow.key);
    await b.until(`${arrow.key} to be let go`, () => b.keyHeld(page, arrow.key), (held) => !held);
    checkSquare(now, `with ${arrow.key} held`);
    const dx = now.left - at.left, dy = now.top - at.top;
    const along = dx * arrow.dx + dy * arrow.dy;
    const across = dx * arrow.dy + dy * arrow.dx;
    b.check(along >= 10 && across === 0, `${arrow.key} moved the square by (${dx}, ${dy})`);
    b.check(now.trail > 0, `no trail behind the square with ${arrow.key} held`);
    console.log(`square: ${arrow.key} moved it by (${dx}, ${dy}), ${now.trail} trail pixels`);
    await b.waitFrames(page, 2, `after ${arrow.key} was let go`);
    at = await lookAt(page);
    rests.push([at.left, at.top]);
  }

  // Escape ends it, as it ends the games: the page says so and offers a
  // start again.
  await page.keyboard.down('Escape');
  await b.until('the page to say square has ended',
    () => page.evaluate(() => document.body.dataset.state), (state) => state === 'ended');
  await page.keyboard.up('Escape');
  const text = await page.$eval('#message p', (m) => m.textContent);
  b.check(/^square has ended/.test(text) && /start it again/.test(text), `the end message reads '${text}'`);
  b.check(await page.$('#again') !== null, 'no button to start again');
  b.check(page.problems.length === 0, page.problems.join('; '));
  console.log(`square: Escape ended it, and the page says "${text}"`);

  // What the page's Record saves: the session recorded frame by frame.
  const session = await page.evaluate(() => new TextDecoder().decode(
    Module.HEAPU8.subarray(Module._pageSession(), Module._pageSession() + Module._pageSessionSize())));
  b.check(session.includes('#@ build square\n'), 'the page recorded no session of square');
  const dir = mkdtempSync(join(tmpdir(), 'square-page-'));
  try {
    const file = join(dir, 'square.session');
    writeFileSync(file, session);
    const replay = spawnSync(process.argv[3], ['--session', file], { encoding: 'utf8', maxBuffer: 1 << 28 });
    b.check(replay.status === 0,
      `the native replay of the page's session ends with status ${replay.status}: ${replay.error || replay.stderr}`);
    const states = replay.stdout.split('\n').filter((l) => l !== '').map((l) => JSON.parse(l));
    const places = new Set(states.map((state) => String(state.at)));
    for (const rest of rests) {
      b.check(places.has(String(rest)), `the replay never has the square at (${rest}), where the page showed it`);
    }
    const last = states[states.length - 1];
    b.check(String(last.at) === String(rests[rests.length - 1]), `the replay ends with the square at (${last.at})`);
    console.log(`square: the page's session of ${last.frame} frames replays natively through ` +
      `${rests.map((r) => `(${r})`).join(' ')}`);
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
});
