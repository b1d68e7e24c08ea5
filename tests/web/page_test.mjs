// The web page end to end in headless Chromium: opened from file://, a generated
// PNG chosen through the real file input, every file downloaded and compared
// byte for byte with sc7convert's for the same PNG and choices; the MSX view on
// a screenshot equal to the command's STEM.PNG pixel for pixel, in the screen's
// shape at 1x and 2x; unreadable and too large pictures refused in words, the
// page usable after. Without a page (no emscripten) or a browser it fails.
//
//   node page_test.mjs PAGE/index.html SC7CONVERT
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { chooseFile, openBrowser, openPage, photoLike, readPng, settled, writePng } from './browser.mjs';

const [page, sc7convert] = process.argv.slice(2);
if (!page || !sc7convert) {
  console.error('usage: node page_test.mjs PAGE/index.html SC7CONVERT');
  process.exit(2);
}
if (!fs.existsSync(page)) {
  console.error(`${page}: no page: the build makes it only with emscripten (scripts/install-deps.sh test installs it; then configure the build again)`);
  process.exit(1);
}

const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'msx-web-test-'));
const inScratch = (...parts) => path.join(scratch, ...parts);

// The page's choices, set as a user sets them, then one change event.
async function setChoices(browser, choices) {
  await browser.evaluate(`(() => {
    const c = ${JSON.stringify(choices)};
    window.pageState = 'changing';
    const set = (id, v) => { const e = document.getElementById(id); if (e.type === 'checkbox') e.checked = v; else e.value = v; };
    for (const id of ['screen', 'interlace', 'dither', 'strength', 'background', 'refine', 'thorough']) if (id in c) set(id, c[id]);
    if (c.fit) document.querySelector('input[name="fit"][value="' + c.fit + '"]').checked = true;
    document.getElementById('screen').dispatchEvent(new Event('change'));
  })()`);
}

// A real mouse click on the element, as a user clicks a link.
async function click(browser, selector, index) {
  const at = await browser.evaluate(`(() => { const e = document.querySelectorAll('${selector}')[${index}]; e.scrollIntoView({block: 'center'});
    const r = e.getBoundingClientRect(); return {x: r.x + r.width / 2, y: r.y + r.height / 2}; })()`);
  for (const type of ['mousePressed', 'mouseReleased'])
    await browser.send('Input.dispatchMouseEvent', { type, x: at.x, y: at.y, button: 'left', clickCount: 1 });
}

// Clicks every offered file's link, one at a time, and waits until each is
// saved (the browser names it by its id); then gives it the page's name in `folder`.
async function downloadAll(browser, folder) {
  fs.mkdirSync(folder, { recursive: true });
  const saved = inScratch('saved');
  fs.mkdirSync(saved, { recursive: true });
  await browser.browserSend('Browser.setDownloadBehavior', { behavior: 'allowAndName', downloadPath: saved, eventsEnabled: true });
  const names = await browser.evaluate("[...document.querySelectorAll('a.download')].map((a) => a.download)");
  for (let i = 0; i < names.length; ++i) {
    // Both listened for before the click: a small file can be done before its
    // beginning has been read, and one download runs at a time.
    const begun = browser.event('Browser.downloadWillBegin');
    const ended = browser.event('Browser.downloadProgress', (p) => p.state === 'completed' || p.state === 'canceled');
    await click(browser, 'a.download', i);
    const { guid, suggestedFilename } = await begun;
    assert.equal(suggestedFilename, names[i]);
    const progress = await ended;
    assert.equal(progress.guid, guid, `${names[i]}: another download ended`);
    assert.equal(progress.state, 'completed', `${names[i]} was not downloaded`);
    fs.renameSync(path.join(saved, guid), path.join(folder, suggestedFilename));
  }
  return names;
}

function commandFiles(picture, args, folder) {
  fs.mkdirSync(folder, { recursive: true });
  execFileSync(sc7convert, [...args, '--rom', '--disk', '-o', folder, picture], { stdio: 'pipe' });
  return fs.readdirSync(folder).sort();
}

function sameFiles(downloaded, names, made, label) {
  const expected = fs.readdirSync(made).sort();
  assert.deepEqual([...names].sort(), expected, `${label}: the page offers the command's files`);
  for (const name of expected) {
    const ours = fs.readFileSync(path.join(downloaded, name)), theirs = fs.readFileSync(path.join(made, name));
    assert.ok(ours.equals(theirs), `${label}: ${name} differs from the command's (${ours.length} and ${theirs.length} bytes)`);
  }
}

async function viewBox(browser) {
  return browser.evaluate("(() => { const r = document.getElementById('view').getBoundingClientRect(); return {x: r.x, y: r.y, width: r.width, height: r.height}; })()");
}

// The view canvas on a screenshot, with square pixels at 1x, against the command's STEM.PNG.
async function screenshotEqualsView(browser, viewPng, label) {
  await browser.evaluate("document.getElementById('square').checked = true; document.querySelector('input[name=zoom][value=\"1\"]').checked = true; document.getElementById('square').dispatchEvent(new Event('change'))");
  const box = await viewBox(browser);
  const shot = await browser.send('Page.captureScreenshot', { format: 'png', captureBeyondViewport: true, clip: { ...box, scale: 1 } });
  const seen = readPng(Buffer.from(shot.data, 'base64')), expected = readPng(viewPng);
  assert.equal(seen.width, expected.width, `${label}: screenshot width`);
  assert.equal(seen.height, expected.height, `${label}: screenshot height`);
  let wrong = 0;
  for (let i = 0; i < seen.rgb.length; i += 3)
    if (seen.rgb[i] !== expected.rgb[i] || seen.rgb[i + 1] !== expected.rgb[i + 1] || seen.rgb[i + 2] !== expected.rgb[i + 2]) ++wrong;
  assert.equal(wrong, 0, `${label}: pixels of the screenshot unlike STEM.PNG`);
  await browser.evaluate("document.getElementById('square').checked = false; document.getElementById('square').dispatchEvent(new Event('change'))");
}

// The screen's shape: at 1x a line a CSS pixel, each pixel aspect_x / aspect_y wide; 2x doubles both.
async function shapeIs(browser, width, height, label) {
  for (const zoom of [1, 2]) {
    await browser.evaluate(`document.querySelector('input[name=zoom][value="${zoom}"]').checked = true; document.querySelector('input[name=zoom][value="${zoom}"]').dispatchEvent(new Event('change'))`);
    const box = await viewBox(browser);
    assert.deepEqual([box.width, box.height], [width * zoom, height * zoom], `${label}: the view at ${zoom}x`);
  }
  await browser.evaluate("document.querySelector('input[name=zoom][value=\"1\"]').checked = true; document.querySelector('input[name=zoom][value=\"1\"]').dispatchEvent(new Event('change'))");
}

// The JPEG with an EXIF orientation: an APP1 segment after its start.
function withOrientation(jpeg, orientation) {
  const tiff = Buffer.from([0x4d, 0x4d, 0, 42, 0, 0, 0, 8, 0, 1, 0x01, 0x12, 0, 3, 0, 0, 0, 1, 0, orientation, 0, 0, 0, 0, 0, 0]);
  const body = Buffer.concat([Buffer.from('Exif\0\0', 'latin1'), tiff]);
  const head = Buffer.from([0xff, 0xe1, (body.length + 2) >> 8, (body.length + 2) & 255]);
  return Buffer.concat([jpeg.subarray(0, 2), head, body, jpeg.subarray(2)]);
}

// Mean levels of 16 x 16 blocks: decoders of JPEG differ in the last bit, the shape not.
function blockMeans({ width, height, rgb }) {
  const means = [];
  for (let by = 0; by + 16 <= height; by += 16)
    for (let bx = 0; bx + 16 <= width; bx += 16)
      for (let c = 0; c < 3; ++c) {
        let sum = 0;
        for (let y = by; y < by + 16; ++y) for (let x = bx; x < bx + 16; ++x) sum += rgb[3 * (y * width + x) + c];
        means.push(sum / 256);
      }
  return means;
}

const checks = [];
const check = (name, body) => checks.push({ name, body });

check('an unreadable file and a too large picture are refused in words', async (browser) => {
  fs.writeFileSync(inScratch('broken.png'), 'this is no picture');
  await chooseFile(browser, inScratch('broken.png'));
  let result = await settled(browser);
  assert.equal(result.state, 'error');
  assert.match(result.text, /^broken\.png: cannot be read as a picture/);
  // 33000 x 2: a few bytes of file, a side beyond what the command reads.
  fs.writeFileSync(inScratch('wide.png'), writePng(33000, 2, Buffer.alloc(3 * 33000 * 2, 128)));
  await chooseFile(browser, inScratch('wide.png'));
  result = await settled(browser);
  assert.equal(result.state, 'error');
  assert.match(result.text, /^wide\.png: the picture is too large: 33000 x 2 pixels/);
});

check('default choices: every file as the command writes it, the view on screen as STEM.PNG', async (browser) => {
  fs.writeFileSync(inScratch('holiday.png'), writePng(700, 500, photoLike(700, 500, 7)));
  await chooseFile(browser, inScratch('holiday.png'));
  const result = await settled(browser);
  assert.equal(result.state, 'done', result.text);
  const names = await downloadAll(browser, inScratch('page-default'));
  commandFiles(inScratch('holiday.png'), [], inScratch('command-default'));
  sameFiles(inScratch('page-default'), names, inScratch('command-default'), 'default');
  await screenshotEqualsView(browser, fs.readFileSync(inScratch('command-default', 'HOLIDAY.PNG')), 'default');
  await shapeIs(browser, 585, 424, 'SCREEN 7 interlaced');  // 512 x 8/7 = 585.1
});

check('a photo dropped on the page converts as one chosen', async (browser) => {
  await openPage(browser, page);
  await browser.evaluate("window.pageState = 'dropping'");
  const data = { items: [], files: [inScratch('holiday.png')], dragOperationsMask: 1 };
  for (const type of ['dragEnter', 'dragOver', 'drop']) await browser.send('Input.dispatchDragEvent', { type, x: 400, y: 500, data });
  const result = await settled(browser);
  assert.equal(result.state, 'done', result.text);
  assert.match(result.text, /^holiday\.png: converted/);
  await screenshotEqualsView(browser, fs.readFileSync(inScratch('command-default', 'HOLIDAY.PNG')), 'dropped');
});

check('transparent pixels over the background, as the command puts them', async (browser) => {
  const rgb = photoLike(320, 240, 9), rgba = Buffer.alloc(4 * 320 * 240);
  for (let p = 0; p < 320 * 240; ++p) {
    rgb.copy(rgba, 4 * p, 3 * p, 3 * p + 3);
    rgba[4 * p + 3] = (p * 7) % 256;  // every alpha, all over the picture
  }
  fs.writeFileSync(inScratch('glass.png'), writePng(320, 240, rgba, 4));
  await openPage(browser, page);
  await setChoices(browser, { background: '#40a0ff', fit: 'stretch', dither: 'field', strength: '' });
  await chooseFile(browser, inScratch('glass.png'));
  const result = await settled(browser);
  assert.equal(result.state, 'done', result.text);
  const names = await downloadAll(browser, inScratch('page-glass'));
  commandFiles(inScratch('glass.png'), ['--background', '#40a0ff', '--stretch'], inScratch('command-glass'));
  sameFiles(inScratch('page-glass'), names, inScratch('command-glass'), 'transparent');
});

check('a turned JPEG is shown upright, as the command shows it', async (browser) => {
  // Stored 400 x 100 with its left quarter red, to be turned clockwise: upright 100 x 400, red on top.
  execFileSync('convert', ['-size', '400x100', 'xc:white', '-fill', 'red', '-draw', 'rectangle 0,0,99,99', '-quality', '95',
    inScratch('plain.jpg')]);
  fs.writeFileSync(inScratch('turned.jpg'), withOrientation(fs.readFileSync(inScratch('plain.jpg')), 6));
  await openPage(browser, page);
  await chooseFile(browser, inScratch('turned.jpg'));
  const result = await settled(browser);
  assert.equal(result.state, 'done', result.text);
  commandFiles(inScratch('turned.jpg'), [], inScratch('command-turned'));
  await browser.evaluate("document.getElementById('square').checked = true; document.getElementById('square').dispatchEvent(new Event('change'))");
  const shot = await browser.send('Page.captureScreenshot', { format: 'png', captureBeyondViewport: true, clip: { ...(await viewBox(browser)), scale: 1 } });
  const seen = blockMeans(readPng(Buffer.from(shot.data, 'base64')));
  const expected = blockMeans(readPng(fs.readFileSync(inScratch('command-turned', 'TURNED.PNG'))));
  assert.equal(seen.length, expected.length);
  const worst = Math.max(...seen.map((v, i) => Math.abs(v - expected[i])));
  if (process.env.WEB_TEST_TRACE) console.log("worst block", worst);
  assert.ok(worst < 12, `a block of the view is ${worst.toFixed(1)} levels from the command's`);
  await browser.evaluate("document.getElementById('square').checked = false; document.getElementById('square').dispatchEvent(new Event('change'))");
});

check('other choices pass through as the command line has them', async (browser) => {
  const cases = [
    { label: 'SCREEN 5, fill, frame dither, thorough', choices: { screen: '5', interlace: 'auto', dither: 'frame', strength: '0.5', fit: 'fill', background: '#203040', thorough: true },
      args: ['--screen', '5', '--dither', 'frame', '--strength', '0.5', '--thorough', '--fill', '--background', '#203040'], shape: [293, 212] },
    { label: 'SCREEN 8 interlaced, fit, no dither', choices: { screen: '8', interlace: 'on', dither: 'none', strength: '', fit: 'fit', background: '#ff8000' },
      args: ['--screen', '8', '--interlace', '--dither', 'none', '--fit', '--background', '#ff8000'], shape: [585, 424] },
    { label: 'SCREEN 6, stretch, not refined', choices: { screen: '6', interlace: 'off', dither: 'field', strength: '', fit: 'stretch', background: '#000000', refine: false, thorough: false },
      args: ['--screen', '6', '--no-interlace', '--no-refine', '--stretch'], shape: [293, 212] },
    { label: 'SCREEN 12 interlaced (MSX2+ YJK), the palette controls left as set', choices: { screen: '12', interlace: 'on', dither: 'field', strength: '', fit: 'fit', background: '#000000', refine: false, thorough: true },
      args: ['--screen', '12', '--interlace'], shape: [585, 424] },
    { label: 'SCREEN 10 (YJK and palette pixels)', choices: { screen: '10', interlace: 'auto', dither: 'field', strength: '', fit: 'fill', background: '#000000' },
      args: ['--screen', '10', '--fill'], shape: [293, 212] },
    { label: 'SCREEN 2 (MSX1 tiles)', choices: { screen: '2', interlace: 'auto', dither: 'field', strength: '', fit: 'fit', background: '#000000' },
      args: ['--screen', '2'], shape: [293, 192] },
  ];
  for (const [k, c] of cases.entries()) {
    // A fresh page for each: the browser lets one page start only so many downloads.
    await openPage(browser, page);
    await setChoices(browser, c.choices);
    await chooseFile(browser, inScratch('holiday.png'));
    const result = await settled(browser);
    assert.equal(result.state, 'done', `${c.label}: ${result.text}`);
    const names = await downloadAll(browser, inScratch(`page-${k}`));
    commandFiles(inScratch('holiday.png'), c.args, inScratch(`command-${k}`));
    sameFiles(inScratch(`page-${k}`), names, inScratch(`command-${k}`), c.label);
    await screenshotEqualsView(browser, fs.readFileSync(inScratch(`command-${k}`, 'HOLIDAY.PNG')), c.label);
    await shapeIs(browser, c.shape[0], c.shape[1], c.label);
  }
});

check('a choice the command refuses is said in its words, and the next one converts', async (browser) => {
  await setChoices(browser, { screen: '7', interlace: 'auto', dither: 'field', strength: '7', fit: 'fit', background: '#000000' });
  let result = await settled(browser);
  assert.equal(result.state, 'error');
  assert.equal(result.text, "holiday.png: bad --strength '7' (use a number from 0 to 1)");
  await setChoices(browser, { screen: '7', interlace: 'auto', dither: 'field', strength: '', fit: 'fit', background: '#000000' });
  result = await settled(browser);
  assert.equal(result.state, 'done', result.text);
});

let failed = 0;
const browser = await openBrowser();
// WEB_TEST_TRACE=1 shows the browser's download events.
if (process.env.WEB_TEST_TRACE) browser.on((m) => { if (m.method.startsWith('Browser.download')) console.log(JSON.stringify(m).slice(0, 300)); });
try {
  await openPage(browser, page);
  for (const { name, body } of checks) {
    try {
      await body(browser);
      console.log(`ok - ${name}`);
    } catch (e) {
      ++failed;
      console.log(`FAILED - ${name}\n  ${e.message}`);
    }
  }
} catch (e) {
  ++failed;
  console.log(`FAILED - the page: ${e.message}\n${browser.stderr().slice(-2000)}`);
} finally {
  await browser.close();
  if (!failed) fs.rmSync(scratch, { recursive: true, force: true });
  else console.log(`files kept in ${scratch}`);
}
process.exit(failed ? 1 : 0);
