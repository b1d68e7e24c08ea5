// Measures the page in headless Chromium (see bench/web.sh): the converter's time
// for a 512 x 424 picture in the default mode (resize, conversion and the view;
// the PNGs, the ROM and the disk are made at the first click on one, timed apart
// here), and choosing-to-seeing for a big JPEG.
import fs from 'node:fs';
import { chooseFile, openBrowser, openPage, settled } from '../tests/web/browser.mjs';

const [page, small, big, runsText, screenshot] = process.argv.slice(2);
const runs = Number(runsText);
const median = (v) => [...v].sort((a, b) => a - b)[Math.floor(v.length / 2)];
const browser = await openBrowser();
try {
  await openPage(browser, page);
  const convert = [], requested = [];
  await chooseFile(browser, small);
  for (let i = 0; i < runs; ++i) {
    if (i > 0) await browser.evaluate("window.pageState = 'again'; document.getElementById('screen').dispatchEvent(new Event('change'))");
    const r = await settled(browser);
    if (r.state !== 'done') throw new Error(r.text);
    convert.push(await browser.evaluate('window.pageTimings.convert'));
    requested.push(await browser.evaluate('(() => { const t = performance.now(); if (!converter._web_requested_files()) throw new Error("no PNGs, ROM and disk"); return performance.now() - t; })()'));
  }
  const seen = [], outside = [];
  for (let i = 0; i < Math.max(3, Math.ceil(runs / 2)); ++i) {
    await openPage(browser, page);  // nothing cached from the run before
    const started = Date.now();
    await chooseFile(browser, big);
    const r = await settled(browser);
    if (r.state !== 'done') throw new Error(r.text);
    outside.push(Date.now() - started);
    seen.push(await browser.evaluate('window.pageTimings.total'));
  }
  const shot = await browser.send('Page.captureScreenshot', { format: 'png', captureBeyondViewport: true });
  fs.writeFileSync(screenshot, Buffer.from(shot.data, 'base64'));
  const f = (ms) => `${ms.toFixed(0)} ms`;
  if (process.env.WEB_BENCH_ALL) console.log('conversions (ms):', convert.map((t) => t.toFixed(0)).join(' '));
  console.log(`512 x 424, default mode: converted in ${f(median(convert))} (median of ${runs}, best ${f(Math.min(...convert))}); goal under 150 ms: ${median(convert) < 150 ? 'met' : 'NOT met'}`);
  console.log(`its PNGs, ROM and disk, made at the first click on one: ${f(median(requested))} (median of ${runs})`);
  console.log(`12 megapixel JPEG: chosen to seen in ${f(median(seen))} (median of ${seen.length}, best ${f(Math.min(...seen))}; ${f(median(outside))} as the driver sees it); goal under 2 s: ${median(seen) < 2000 ? 'met' : 'NOT met'}`);
  console.log(`page with the last picture: ${screenshot}`);
} finally {
  await browser.close();
}
