// From a key press to the picture in the page: arena_lockcam's page in
// headless Chromium, the AI off and the ship still, Right pressed through
// the browser's input (the DevTools protocol) at a random moment, and the
// angle read-out's digits read back from the canvas until they change; then
// Right released, a pause, and the next press.
//
//   node bench/latency/page_latency.mjs SITE_DIR [PRESSES]
//
// The press counts from the key event's own time stamp, when the browser
// took the key; the picture from the animation frame whose callbacks put the
// new digits on the canvas, the rendering step in which the browser paints
// them. It prints the median, p90 and worst beside the frame loop's floor
// for the program's frame period in the page (1.5 periods in the median, 2
// at worst). Exit status 0 when the figures were measured, 1 when they
// could not be; never on a figure.
import * as b from './browser.mjs';

const siteDir = process.argv[2];
const presses = Number(process.argv[3] || 40);
if (!siteDir || !(presses >= 1)) {
  console.error('usage: node page_latency.mjs SITE_DIR [PRESSES]');
  process.exit(2);
}
// Every wait below is bounded; this is the last guard against a hang.
setTimeout(() => {
  console.error('page_latency: gave up, the run took too long');
  process.exit(2);
}, (90 + presses * 3) * 1000).unref();

function quantile(values, q) {
  const v = [...values].sort((x, y) => x - y);
  if (q === 0.5) {
    const n = v.length;
    return n % 2 ? v[(n - 1) / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
  }
  return v[Math.min(v.length, Math.max(1, Math.ceil(q * v.length))) - 1];
}

// The page's side: the digits' glyph pixels (the read-out's dark blue) at
// (480, 10), 4 cells of 8 by 8, read after every animation frame callback,
// in which the canvas takes its pictures and the browser then paints them;
// armed by the driver before each press. The probe adds nothing to the
// page's own work: a loop of posted tasks reading the canvas would hold
// back the program's turns, and an animation frame asked for every frame
// would put the browser on a steady beat the page alone does not keep.
function install() {
  const canvas = document.getElementById('screen');
  const context = canvas.getContext('2d');
  const glyphs = () => {
    const data = context.getImageData(480, 10, 32, 8).data;
    let mask = '';
    for (let i = 0; i < data.length; i += 4) {
      mask += data[i] === 0x02 && data[i + 1] === 0x75 && data[i + 2] === 0xbe ? '1' : '0';
    }
    return mask;
  };
  const probe = { state: 'idle', pressed: -1, shown: -1 };
  let base = '';
  const look = () => {
    if (probe.state !== 'armed' || glyphs() === base) return;
    probe.shown = performance.now();
    probe.state = 'done';
  };
  const ownFrame = window.requestAnimationFrame.bind(window);
  window.requestAnimationFrame = (callback) => ownFrame((time) => {
    callback(time);
    look();
  });
  window.addEventListener('keydown', (event) => {
    if (event.code === 'ArrowRight' && !event.repeat && probe.state === 'armed') {
      probe.pressed = event.timeStamp;
    }
  }, true);
  window.latencyProbe = {
    arm() {
      base = glyphs();
      probe.state = 'armed';
      probe.pressed = probe.shown = -1;
    },
    disarm() { probe.state = 'idle'; },
    result() { return { ...probe }; },
    labelShown() {
      const data = context.getImageData(320, 10, 160, 8).data;
      let n = 0;
      for (let i = 0; i < data.length; i += 4) n += data[i] === 0x02 && data[i + 1] === 0x75 && data[i + 2] === 0xbe;
      return n;
    },
    // The program's frame period: the median time between the pictures it
    // handed the canvas, over the last `count`.
    period(count) {
      const shown = Module['framesShown'].slice(-count);
      const gaps = [];
      for (let i = 1; i < shown.length; ++i) gaps.push(shown[i] - shown[i - 1]);
      gaps.sort((x, y) => x - y);
      return gaps.length ? gaps[Math.floor(gaps.length / 2)] : -1;
    },
  };
}

await b.runInBrowser(siteDir, async (browser, site) => {
  const page = await b.openProgram(browser, site, 'arena_lockcam.html');
  await b.waitForFrames(page, 3);
  await page.evaluate(install);
  b.check(await page.evaluate(() => latencyProbe.labelShown()) > 40, 'no angle read-out on the canvas');
  // The AI off, so that nothing but the key moves the read-out.
  await page.keyboard.down('Digit2');
  await b.sleep(150);
  await page.keyboard.up('Digit2');
  await b.sleep(300);

  const delays = [];
  let lost = 0;
  for (let i = 0; i < presses; ++i) {
    await b.sleep(150 + Math.random() * 250);
    await page.evaluate(() => latencyProbe.arm());
    await page.keyboard.down('ArrowRight');
    try {
      await page.waitForFunction(() => latencyProbe.result().state === 'done', { timeout: 2000, polling: 5 });
    } catch {
      // counted below
    }
    const r = await page.evaluate(() => { latencyProbe.disarm(); return latencyProbe.result(); });
    await page.keyboard.up('ArrowRight');
    if (r.pressed < 0 || r.shown < 0) {
      ++lost;
      continue;
    }
    delays.push(r.shown - r.pressed);
  }
  const period = await page.evaluate(() => latencyProbe.period(600));
  b.check(delays.length > 0 && period > 0 && lost * 4 <= presses,
    `${lost} of ${presses} presses changed nothing on the canvas`);
  const load = (await import('node:os')).loadavg()[0];
  console.log(`arena_lockcam, the page (headless Chromium), 640x480 canvas: ${delays.length} presses${lost ? `, ${lost} lost` : ''}`);
  console.log(`  key to picture: median ${quantile(delays, 0.5).toFixed(1)} ms, p90 ${quantile(delays, 0.9).toFixed(1)} ms, worst ${Math.max(...delays).toFixed(1)} ms`);
  console.log(`  frame period ${period.toFixed(1)} ms; floor: median ${(1.5 * period).toFixed(1)} ms, worst ${(2 * period).toFixed(1)} ms (load ${load.toFixed(1)})`);
});
