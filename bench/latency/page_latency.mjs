// From a key press to the picture in the page: arena_lockcam's page in
// headless Chromium, the AI off and the ship still, Right pressed through
// the browser's input (the DevTools protocol) at a random moment, and the
// angle read-out's digits read back from the canvas in a loop of the page's
// own until they change; then Right released, a pause, and the next press.
//
//   node bench/latency/page_latency.mjs SITE_DIR [PRESSES]
//
// The press counts from the key event's own time stamp, when the browser
// took the key; the picture from the first reading of the canvas that
// shows the new digits, and also from the animation frame in which the
// browser paints it: the one after that reading, or the one of that
// reading when the canvas took the picture in an animation frame callback. It prints the median, p90 and worst beside the
// frame loop's floor for the frame period it saw (1.5 periods in the
// median, 2 at worst). Exit status 0 when the figures were measured, 1 when
// they could not be; never on a figure.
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
// (480, 10), 4 cells of 8 by 8, read at most every 0.2 ms from posted
// tasks, which run between the program's own turns; armed by the driver
// before each press.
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
  const channel = new MessageChannel();
  const probe = { state: 'idle', pressed: -1, first: -1, second: -1, painted: -1 };
  let base = '', firstMask = '', lastRead = 0;
  const poll = () => {
    if (probe.state !== 'armed') return;
    const t = performance.now();
    if (t - lastRead >= 0.2) {
      lastRead = t;
      const mask = glyphs();
      if (probe.first < 0 && mask !== base) {
        probe.first = t;
        firstMask = mask;
      } else if (probe.first >= 0 && mask !== firstMask) {
        probe.second = t;
      }
      // A page the browser does not paint (hidden) still gives the rest.
      if (probe.second >= 0 && (probe.painted >= 0 || t - probe.second > 100)) {
        probe.state = 'done';
        return;
      }
    }
    channel.port2.postMessage(0);
  };
  channel.port1.onmessage = poll;
  // The rendering step runs on the page's thread after the task that put
  // the picture: its time there, not the frame's time stamp, which is when
  // the frame was due.
  const ownFrame = window.requestAnimationFrame.bind(window);
  const frame = () => {
    if (probe.state !== 'armed') return;
    if (probe.first >= 0 && probe.painted < 0) probe.painted = performance.now();
    ownFrame(frame);
  };
  // A picture put on the canvas in an animation frame callback is painted in
  // that same rendering step: the canvas is read after every callback too.
  window.requestAnimationFrame = (callback) => ownFrame((time) => {
    callback(time);
    if (probe.state !== 'armed' || probe.first >= 0 || glyphs() === base) return;
    probe.first = probe.painted = performance.now();
    firstMask = glyphs();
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
      probe.pressed = probe.first = probe.second = probe.painted = -1;
      channel.port2.postMessage(0);
      ownFrame(frame);
    },
    disarm() { probe.state = 'idle'; },
    result() { return { ...probe }; },
    labelShown() {
      const data = context.getImageData(320, 10, 160, 8).data;
      let n = 0;
      for (let i = 0; i < data.length; i += 4) n += data[i] === 0x02 && data[i + 1] === 0x75 && data[i + 2] === 0xbe;
      return n;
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

  const delays = [], painted = [], periods = [];
  let lost = 0;
  for (let i = 0; i < presses; ++i) {
    await b.sleep(150 + Math.random() * 250);
    await page.evaluate(() => latencyProbe.arm());
    await page.keyboard.down('ArrowRight');
    let r;
    try {
      await page.waitForFunction(() => latencyProbe.result().state === 'done', { timeout: 2000, polling: 5 });
    } catch {
      // counted below
    }
    r = await page.evaluate(() => { latencyProbe.disarm(); return latencyProbe.result(); });
    await page.keyboard.up('ArrowRight');
    if (r.pressed < 0 || r.first < 0) {
      ++lost;
      continue;
    }
    delays.push(r.first - r.pressed);
    if (r.painted > 0) painted.push(r.painted - r.pressed);
    if (r.second > 0) periods.push(r.second - r.first);
  }
  b.check(delays.length > 0 && periods.length > 0 && lost * 4 <= presses,
    `${lost} of ${presses} presses changed nothing on the canvas`);
  const period = periods.reduce((s, p) => s + p, 0) / periods.length;
  const load = (await import('node:os')).loadavg()[0];
  console.log(`arena_lockcam, the page (headless Chromium), 640x480 canvas: ${delays.length} presses${lost ? `, ${lost} lost` : ''}`);
  console.log(`  key to picture: median ${quantile(delays, 0.5).toFixed(1)} ms, p90 ${quantile(delays, 0.9).toFixed(1)} ms, worst ${Math.max(...delays).toFixed(1)} ms`);
  if (painted.length > 0) {
    console.log(`  key to the animation frame that paints it: median ${quantile(painted, 0.5).toFixed(1)} ms, p90 ${quantile(painted, 0.9).toFixed(1)} ms, worst ${Math.max(...painted).toFixed(1)} ms`);
  }
  console.log(`  frame period ${period.toFixed(1)} ms; floor: median ${(1.5 * period).toFixed(1)} ms, worst ${(2 * period).toFixed(1)} ms (load ${load.toFixed(1)})`);
});
