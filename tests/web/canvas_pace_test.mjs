// The canvas takes the program's picture at most once an animation frame.
// The fountain never sleeps and hands the browser its turn about every
// 10 ms, more often than the browser paints; the page's canvas is watched
// from before the program starts: the pictures put on it are counted (the
// putImageData calls of one task or callback, one picture in parts), and an
// animation frame callback of the test's own, which runs first in each
// frame, closes each frame's count. No frame may take two pictures, and the
// picture still reaches the canvas in most frames.
//
//   node canvas_pace_test.mjs SITE_DIR
import * as b from './browser.mjs';

function watchCanvas() {
  const probe = { puts: 0, perFrame: [] };
  window.paceProbe = probe;
  // The puts of one task or callback are one picture, however many parts
  // of it they put.
  const put = CanvasRenderingContext2D.prototype.putImageData;
  let putting = false;
  CanvasRenderingContext2D.prototype.putImageData = function (...args) {
    if (this.canvas.id === 'screen' && !putting) {
      putting = true;
      ++probe.puts;
      queueMicrotask(() => { putting = false; });
    }
    return put.apply(this, args);
  };
  const frame = () => {
    probe.perFrame.push(probe.puts);
    probe.puts = 0;
    requestAnimationFrame(frame);
  };
  requestAnimationFrame(frame);
}

await b.runInBrowser(process.argv[2], async (browser, site) => {
  const page = await b.openProgram(browser, site, 'fountain.html', watchCanvas);
  await b.waitForFrames(page, 3);
  const from = await page.evaluate(() => paceProbe.perFrame.length);
  await b.until('120 animation frames', () => page.evaluate(() => paceProbe.perFrame.length),
    (n) => n >= from + 120);
  const frames = await page.evaluate((from) => paceProbe.perFrame.slice(from), from);
  const most = Math.max(...frames);
  const twice = frames.filter((n) => n > 1).length;
  const painted = frames.filter((n) => n > 0).length;
  b.check(most <= 1, `${twice} of ${frames.length} animation frames put the picture on the canvas ` +
    `more than once (${most} times at most)`);
  b.check(3 * painted >= frames.length,
    `only ${painted} of ${frames.length} animation frames put a picture on the canvas`);
  b.check(page.problems.length === 0, page.problems.join('; '));
  console.log(`fountain: ${painted} of ${frames.length} animation frames took a picture, none more than one`);
});
