// The canvas backend keeps the lock contract: keys change only between
// frames. The page program (page/key_lock_page.cpp) holds the screen for
// 30 ms a frame, polling Right, so that its loop gives the browser turns
// inside the frame; Right goes down and up every few milliseconds through
// the DevTools protocol. No frame may see Right change while it holds the
// screen, and the key still reaches the program: some frames start with it
// down and some with it up.
//
//   node key_lock_test.mjs PAGE_DIR
import * as b from './browser.mjs';

await b.runInBrowser(process.argv[2], async (browser, site) => {
  const page = await b.openProgram(browser, site, 'key_lock_page.html');
  await b.until('the program\'s first frames', () => page.evaluate(() => window.frames_.length),
    (n) => n >= 3);
  const start = await page.evaluate(() => window.frames_.length);
  for (let i = 0; i < 150; ++i) {
    await page.keyboard.down('ArrowRight');
    await b.sleep(3 + Math.random() * 8);
    await page.keyboard.up('ArrowRight');
    await b.sleep(3 + Math.random() * 8);
  }
  const frames = await page.evaluate((from) => window.frames_.slice(from), start);
  await page.keyboard.down('Escape');
  await b.until('the program to end on Escape', () => page.evaluate(() => document.body.dataset.ended),
    (ended) => ended === '0');
  const changed = frames.filter((f) => f.changes > 0).length;
  const down = frames.filter((f) => f.down).length;
  b.check(frames.length >= 10, `only ${frames.length} frames while the key went down and up`);
  b.check(changed === 0, `${changed} of ${frames.length} frames saw Right change while they held the screen`);
  b.check(down > 0 && down < frames.length,
    `${down} of ${frames.length} frames started with Right down: the key did not reach the program`);
  console.log(`${frames.length} frames, ${down} with Right down, none saw it change inside the frame`);
});
