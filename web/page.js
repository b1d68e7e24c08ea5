// The page's script: the browser decodes the photo, the converter (msxconvert.js,
// the command's own C++ as WebAssembly) makes the files, and the page shows the
// MSX view and offers every file (the PNGs, the ROM and the disk made when first clicked).
// Any change of a choice converts again at once.
'use strict';

const $ = (id) => document.getElementById(id);
let converter = null;  // the WebAssembly module, once loaded
let picture = null;    // {name, width, height} of the photo in the converter's memory
let links = [];        // object URLs of the offered files, released on the next conversion
let pending = [];      // {a, size, index} of the files made when first asked for (the PNGs, the ROM and the disk)

// For the tests and the benchmark: where the page is, and how long its steps took (ms).
window.pageState = 'loading';
window.pageTimings = {};

function say(state, text) {
  window.pageState = state;
  $('status').className = state;
  $('status').textContent = text;
}

function converterError() { return converter.UTF8ToString(converter._web_error()); }

function selected(name) { return document.querySelector(`input[name="${name}"]:checked`).value; }

// The choices as sc7convert's command line, one argument a line; the photo's
// name last, after "--", for the files' stem.
function commandLine() {
  const args = ['--screen', $('screen').value];
  if ($('interlace').value === 'on') args.push('--interlace');
  if ($('interlace').value === 'off') args.push('--no-interlace');
  args.push('--dither', $('dither').value);
  if ($('dither').value !== 'none' && $('strength').value !== '') args.push('--strength', $('strength').value);
  if (!$('refine').disabled && !$('refine').checked) args.push('--no-refine');
  if (!$('thorough').disabled && $('thorough').checked) args.push('--thorough');
  if (!$('shimmer').disabled && $('shimmer').value !== '') args.push('--shimmer', $('shimmer').value);
  args.push('--' + selected('fit'), '--background', $('background').value);
  args.push('--', picture.name.replace(/[\r\n]/g, ' '));
  return args.join('\n');
}

// The MSX view's size on the page: a line a CSS pixel at 1x, each pixel as wide
// as the screen's pixel aspect makes it (or square).
function layoutView() {
  const view = $('view');
  const zoom = Number(selected('zoom'));
  const square = $('square').checked;
  const ax = view.dataset.aspectX || 1, ay = view.dataset.aspectY || 1;
  view.style.width = `${(square ? view.width : Math.round(view.width * ax / ay)) * zoom}px`;
  view.style.height = `${view.height * zoom}px`;
}

function showView() {
  const width = converter._web_view_width(), height = converter._web_view_height();
  const pointer = converter._web_view_rgba();
  const view = $('view');
  view.width = width;
  view.height = height;
  view.dataset.aspectX = converter._web_aspect_x();
  view.dataset.aspectY = converter._web_aspect_y();
  const pixels = new ImageData(new Uint8ClampedArray(converter.HEAPU8.buffer, pointer, 4 * width * height).slice(), width, height);
  view.getContext('2d').putImageData(pixels, 0, 0);
  layoutView();
  $('view-caption').textContent = `What the MSX shows: ${converter.UTF8ToString(converter._web_mode_name())}, ${width} x ${height}`;
}

// A made file's link: its bytes as an object URL, and its size.
function linkFile(a, size, index) {
  const pointer = converter._web_file_bytes(index);
  const bytes = converter.HEAPU8.slice(pointer, pointer + converter._web_file_size(index));
  const url = URL.createObjectURL(new Blob([bytes], {type: 'application/octet-stream'}));
  links.push(url);
  a.href = url;
  size.textContent = ` (${bytes.length} bytes)`;
}

// The PNGs, the ROM and the disk, made on the first click on one: their deflate
// and packing take longer than the rest of a conversion, which shows the view
// without waiting for them. The link is given its bytes before the browser follows it.
function makeRequestedFiles(event) {
  if (pending.length === 0) return;
  const before = performance.now();
  if (!converter._web_requested_files()) {
    event.preventDefault();
    say('error', `${picture.name}: ${converterError()}`);
    return;
  }
  window.pageTimings.requested = performance.now() - before;
  for (const {a, size, index} of pending) linkFile(a, size, index);
  pending = [];
}

function offerFiles() {
  for (const url of links) URL.revokeObjectURL(url);
  links = [];
  pending = [];
  const list = $('files');
  list.replaceChildren();
  for (let i = 0; i < converter._web_file_count(); ++i) {
    const a = document.createElement('a');
    a.download = converter.UTF8ToString(converter._web_file_name(i));
    a.className = 'download';
    a.textContent = a.download;
    const size = document.createElement('span');
    if (converter._web_file_pending(i)) {
      a.href = '#';
      size.textContent = ' (made when you download it)';
      a.addEventListener('click', makeRequestedFiles);
      pending.push({a, size, index: i});
    } else {
      linkFile(a, size, i);
    }
    const item = document.createElement('li');
    item.append(a, size);
    list.append(item);
  }
  $('downloads').hidden = false;
}

function convert(started) {
  if (!converter || !picture) return;
  say('busy', 'Converting…');
  const before = performance.now();
  const good = converter.ccall('web_convert', 'number', ['string'], [commandLine()]);
  window.pageTimings.convert = performance.now() - before;
  if (!good) {
    $('downloads').hidden = true;
    say('error', `${picture.name}: ${converterError()}`);
    return;
  }
  showView();
  offerFiles();
  // Seen once the browser has drawn the frame after this one.
  requestAnimationFrame(() => setTimeout(() => {
    window.pageTimings.total = performance.now() - started;
    say('done', `${picture.name}: converted in ${Math.round(window.pageTimings.convert)} ms ` +
      `(${Math.round(window.pageTimings.total)} ms from choosing it).`);
  }, 0));
}

// The photo drawn once to fit the 2x view's area (585 x 424 CSS pixels at 1x),
// then shown at the view's zoom beside it.
function showPhoto(bitmap) {
  const photo = $('photo');
  const scale = Math.min(2 * 585 / bitmap.width, 2 * 424 / bitmap.height);
  photo.width = Math.max(1, Math.round(bitmap.width * scale));
  photo.height = Math.max(1, Math.round(bitmap.height * scale));
  const context = photo.getContext('2d');
  context.imageSmoothingQuality = 'high';
  context.drawImage(bitmap, 0, 0, photo.width, photo.height);
  $('photo-caption').textContent = `The photo: ${bitmap.width} x ${bitmap.height}`;
  layoutPhoto();
}

function layoutPhoto() {
  const photo = $('photo'), zoom = Number(selected('zoom'));
  photo.style.width = `${photo.width * zoom / 2}px`;
  photo.style.height = `${photo.height * zoom / 2}px`;
}

// The bitmap's RGBA bytes as the file has them. A 2-D canvas multiplies colours
// by their alpha, so a partly transparent pixel may come back a level off:
// pictures that may have transparency go through a WebGL texture instead, which
// keeps them apart (a JPEG has none, and the canvas is the quicker).
function pixelsOf(bitmap, opaque) {
  const width = bitmap.width, height = bitmap.height;
  const gl = opaque ? null : new OffscreenCanvas(1, 1).getContext('webgl2', {premultipliedAlpha: false});
  if (gl && width <= gl.getParameter(gl.MAX_TEXTURE_SIZE) && height <= gl.getParameter(gl.MAX_TEXTURE_SIZE)) {
    const texture = gl.createTexture();
    gl.bindTexture(gl.TEXTURE_2D, texture);
    gl.pixelStorei(gl.UNPACK_PREMULTIPLY_ALPHA_WEBGL, false);
    gl.pixelStorei(gl.UNPACK_COLORSPACE_CONVERSION_WEBGL, gl.NONE);
    gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA8, gl.RGBA, gl.UNSIGNED_BYTE, bitmap);
    gl.bindFramebuffer(gl.FRAMEBUFFER, gl.createFramebuffer());
    gl.framebufferTexture2D(gl.FRAMEBUFFER, gl.COLOR_ATTACHMENT0, gl.TEXTURE_2D, texture, 0);
    const rgba = new Uint8Array(4 * width * height);
    gl.readPixels(0, 0, width, height, gl.RGBA, gl.UNSIGNED_BYTE, rgba);  // the texture's first row is the picture's top
    const good = gl.getError() === gl.NO_ERROR;
    gl.deleteTexture(texture);
    gl.getExtension('WEBGL_lose_context')?.loseContext();
    if (good) return rgba;
  }
  const context = new OffscreenCanvas(width, height).getContext('2d', {willReadFrequently: true});
  if (!context) throw new Error('the picture is too large for the browser to draw');
  context.drawImage(bitmap, 0, 0);
  return context.getImageData(0, 0, width, height).data;
}

// The photo's RGBA pixels into the converter's memory, as the file has them:
// no colour management, alpha not multiplied in, turned upright by its EXIF.
async function choose(file) {
  if (!converter || !file) return;
  const started = performance.now();
  say('busy', `Reading ${file.name}…`);
  picture = null;
  let bitmap;
  try {
    bitmap = await createImageBitmap(file, {colorSpaceConversion: 'none', premultiplyAlpha: 'none', imageOrientation: 'from-image'});
  } catch (e) {
    $('downloads').hidden = true;
    say('error', `${file.name}: cannot be read as a picture (the browser knows PNG, JPEG, BMP, GIF and WebP)`);
    return;
  }
  try {
    const pointer = converter._web_picture(bitmap.width, bitmap.height);
    if (!pointer) throw new Error(converterError());
    converter.HEAPU8.set(pixelsOf(bitmap, file.type === 'image/jpeg'), pointer);
    picture = {name: file.name, width: bitmap.width, height: bitmap.height};
    showPhoto(bitmap);
  } catch (e) {
    $('downloads').hidden = true;
    say('error', `${file.name}: ${e.message || 'the picture is too large'}`);
    return;
  } finally {
    bitmap.close();
  }
  window.pageTimings = {read: performance.now() - started};
  convert(started);
}

// The refinement, its shimmer and the thorough palette schedule work on the
// bitmap palette screens (5, 6 and 7) only; the thorough one needs a dither.
function settleControls() {
  const palette = ['5', '6', '7'].includes($('screen').value);
  $('strength').disabled = $('dither').value === 'none';
  $('refine').disabled = $('shimmer').disabled = !palette;
  $('thorough').disabled = !palette || $('dither').value === 'none';
}

function wire() {
  $('picture').addEventListener('change', (e) => choose(e.target.files[0]));
  // Before the conversion's own listeners, so that it reads the settled controls.
  for (const id of ['screen', 'dither']) $(id).addEventListener('change', settleControls);
  for (const id of ['screen', 'interlace', 'dither', 'strength', 'refine', 'thorough', 'shimmer', 'background'])
    $(id).addEventListener('change', () => convert(performance.now()));
  for (const input of document.querySelectorAll('input[name="fit"]'))
    input.addEventListener('change', () => convert(performance.now()));
  for (const input of document.querySelectorAll('input[name="zoom"], #square'))
    input.addEventListener('change', () => { layoutView(); layoutPhoto(); });
  document.addEventListener('dragover', (e) => { e.preventDefault(); document.body.classList.add('dropping'); });
  document.addEventListener('dragleave', () => document.body.classList.remove('dropping'));
  document.addEventListener('drop', (e) => {
    e.preventDefault();
    document.body.classList.remove('dropping');
    choose(e.dataTransfer.files[0]);
  });
}

wire();
MsxConvert().then((module) => {
  converter = module;
  say('ready', 'Choose a photo, or drop one here.');
}, (e) => say('error', `The converter did not load: ${e}`));
