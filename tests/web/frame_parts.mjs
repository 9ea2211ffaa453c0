// Runs the fountain's frame-parts benchmark of the web build
// (programs/web/fountain_frame_parts.cpp) in headless Chromium and prints
// its lines: node frame_parts.mjs DIR, DIR holding fountain_frame_parts.js
// and .wasm.
import * as b from './browser.mjs';

const [dir] = process.argv.slice(2);
await b.runInBrowser(dir, async (browser, site) => {
  const page = await browser.newPage();
  page.on('pageerror', (error) => console.error(`page error: ${error}`));
  // Any page of the server gives the script its origin.
  await page.goto(site.url + 'fountain_frame_parts.js');
  const lines = await page.evaluate((url) => new Promise((done, fail) => {
    const printed = [];
    window.Module = {
      print: (line) => printed.push(line),
      printErr: (line) => printed.push(line),
      postRun: [() => done(printed)],
      onAbort: (what) => fail(new Error(`aborted: ${what}`)),
    };
    const script = document.createElement('script');
    script.src = url;
    script.onerror = () => fail(new Error(`cannot load ${url}`));
    document.head.appendChild(script);
  }), site.url + 'fountain_frame_parts.js');
  for (const line of lines) console.log(line);
});
