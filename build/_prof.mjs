import * as b from './browser.mjs';
const site = await b.serve(process.argv[2]);
const browser = await b.launch();
const page = await b.openProgram(browser, site, 'fountain.html');
await b.waitForFrames(page, 3);
await b.sleep(2000);
const cdp = await page.target().createCDPSession();
await cdp.send('Profiler.enable');
await cdp.send('Profiler.setSamplingInterval', { interval: 100 });
await cdp.send('Profiler.start');
const [p0, t0] = await page.evaluate(() => [Module.keyPolls(), performance.now()]);
await b.sleep(4000);
const [p1, t1] = await page.evaluate(() => [Module.keyPolls(), performance.now()]);
const { profile } = await cdp.send('Profiler.stop');
console.log('fps', ((p1 - p0) / (t1 - t0) * 1000).toFixed(0));
const self = new Map();
const byId = new Map(profile.nodes.map((n) => [n.id, n]));
const counts = new Map();
for (const s of profile.samples) counts.set(s, (counts.get(s) || 0) + 1);
let total = 0;
for (const [id, c] of counts) {
  const n = byId.get(id);
  const name = n.callFrame.functionName || n.callFrame.url.split('/').pop() || '(anon)';
  self.set(name, (self.get(name) || 0) + c); total += c;
}
[...self].sort((a, b) => b[1] - a[1]).slice(0, 25).forEach(([n, c]) => console.log((100 * c / total).toFixed(1).padStart(5), n));
await browser.close(); site.close();
