// Clips as a browser plays them: each clip's pages show their frame number
// (clip_timing_pages), and the page shows the clip in an <img> while the
// test reads which frame the browser has on screen, from screencast frames
// stamped with the browser's own clock. Every frame seen must be the one due
// at its time: slot k of 2 hundredths shows the last frame finished by its
// end, so the clip runs as long as its run (a delay under 2 hundredths would
// be shown as a tenth, and the clip would crawl).
//
//   node clip_timing_test.mjs CLIP_TIMING_PAGES FOLDER
import { execFileSync } from 'node:child_process';
import { mkdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { launch } from './browser.mjs';

const [writer, folder] = process.argv.slice(2);
mkdirSync(folder, { recursive: true });
const clipSeconds = 4;
const clips = [
  { name: 'paced', rate: 60 },
  { name: 'unpaced', rate: 1000 },
];
for (const clip of clips) {
  clip.file = join(folder, `${clip.name}.gif`);
  execFileSync(writer, [clip.name, String(clipSeconds), clip.file], { stdio: 'inherit' });
}
const scale = 4;
const stripes = 16;
const stripeWidth = 4 * scale;
const sampleSeconds = 3;  // of the clip: it loops after that
// The screencast's stamp and the picture it carries may be a refresh or two
// apart on a loaded machine.
const toleranceSeconds = 0.05;

// The frame whose picture shows at `t` seconds into the clip.
function frameDue(t, rate) {
  const slot = Math.floor(t * 50 + 1e-9);
  return Math.floor((slot + 1) * rate / 50 + 1e-9);
}

// The time range in which `frame`'s picture shows: from its slot's start
// until the next frame's slot starts.
function shownBetween(frame, rate) {
  const slotOf = (n) => Math.max(0, Math.ceil(n / rate * 50 - 1e-6) - 1);
  return [slotOf(frame) / 50, slotOf(frame + 1) / 50];
}

async function watch(browser, clip) {
  const page = await browser.newPage();
  await page.setViewport({ width: stripes * stripeWidth + 20, height: 100 });
  const data = readFileSync(clip.file).toString('base64');
  await page.setContent('<body style="margin:0;background:#808080"></body>');
  const session = await page.createCDPSession();
  const seen = [];  // [browser's seconds, frame number]
  session.on('Page.screencastFrame', async (event) => {
    seen.push([event.metadata.timestamp, event.data]);
    await session.send('Page.screencastFrameAck', { sessionId: event.sessionId }).catch(() => {});
  });
  await session.send('Page.startScreencast', { format: 'png', everyNthFrame: 1 });
  const shownAt = await page.evaluate(async (src) => {
    const img = new Image();
    img.src = src;
    await img.decode();
    document.body.appendChild(img);
    // The browser's clock as the picture first goes on screen.
    await new Promise((resolve) => requestAnimationFrame(resolve));
    return (performance.timeOrigin + performance.now()) / 1000;
  }, `data:image/gif;base64,${data}`);
  await new Promise((resolve) => setTimeout(resolve, (sampleSeconds + 0.5) * 1000));
  await session.send('Page.stopScreencast');
  // The pictures read back in the page: the stripes' middles, white or not.
  const numbers = await page.evaluate(async (pngs, stripeWidth, stripes) => {
    const out = [];
    for (const png of pngs) {
      const bitmap = await createImageBitmap(await (await fetch(`data:image/png;base64,${png}`)).blob());
      const canvas = new OffscreenCanvas(bitmap.width, bitmap.height);
      const context = canvas.getContext('2d');
      context.drawImage(bitmap, 0, 0);
      const pixels = context.getImageData(0, 0, stripes * stripeWidth, 8 * 4).data;
      if (pixels[0] !== pixels[1] || (pixels[0] !== 0 && pixels[0] !== 255)) {
        out.push(-1);  // no clip on screen yet: the grey background
        continue;
      }
      let n = 0;
      for (let bit = 0; bit < stripes; ++bit) {
        const x = bit * stripeWidth + stripeWidth / 2;
        n = n * 2 + (pixels[(8 * (stripes * stripeWidth) + x) * 4] > 127 ? 1 : 0);
      }
      out.push(n);
    }
    return out;
  }, seen.map((s) => s[1]), stripeWidth, stripes);
  await page.close();
  // A page the screencast caught before its grey background was painted is
  // white all over, which reads as a number past the clip's last frame.
  const lastFrame = clip.rate * clipSeconds;
  return seen.map((s, i) => [s[0], numbers[i]]).filter((s) => s[1] >= 0 && s[1] <= lastFrame);
}

const browser = await launch();
let failed = false;
try {
  for (const clip of clips) {
    const samples = await watch(browser, clip);
    if (samples.length < 20) throw new Error(`${clip.name}: only ${samples.length} pictures seen`);
    // The clip's own start in the browser's clock: the first picture that
    // changed from frame to frame gives it, each later one must agree.
    const first = samples.find((s) => s[1] !== samples[0][1]) || samples[0];
    const origin = first[0] - shownBetween(first[1], clip.rate)[0];
    const late = [];
    for (const [time, frame] of samples) {
      const t = time - origin;
      if (t > sampleSeconds) break;
      const [from, to] = shownBetween(frame, clip.rate);
      if (t < from - toleranceSeconds || t > to + toleranceSeconds) {
        late.push(`frame ${frame} at ${t.toFixed(3)} s (due ${from.toFixed(2)} to ${to.toFixed(2)} s, ` +
                  `frame ${frameDue(t, clip.rate)} due then)`);
      }
    }
    const last = samples.filter((s) => s[0] - origin <= sampleSeconds).at(-1);
    console.log(`${clip.name}: ${samples.length} pictures seen; frame ${last[1]} at ` +
                `${(last[0] - origin).toFixed(2)} s (${clip.rate} frames a second)`);
    if (late.length > 0) {
      failed = true;
      console.error(`FAILED: ${clip.name}: ${late.length} pictures out of time, first ${late.slice(0, 5).join('; ')}`);
    }
  }
} catch (error) {
  failed = true;
  console.error(`FAILED: ${error.message}`);
} finally {
  await browser.close();
}
process.exit(failed ? 1 : 0);
