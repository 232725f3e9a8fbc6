// The view: the canvases and the page's elements, the title and the
// controls shown, what the switches let through (`shown`), the city selected,
// the scale and origin of the map in the window, and fitting, sizing,
// zooming and panning them.

// The map is painted on a canvas off the screen and handed whole, as a
// picture, to the one on the screen, which shows it until the next one:
// Chromium copies a 2D canvas on the screen to its compositor again at
// the first frames after it is painted, even at frames that change
// nothing of it, which on a busy core makes the first pointings slow.
// The pointed city's outlines are a few shapes of an SVG above the map,
// which takes the pointer: pointing moves them, and only about where
// they were and are is painted again.
const canvas = document.getElementById('map');
const screenMap = canvas.getContext('bitmaprenderer');
// The canvases off the screen, made to the window's size by resize(): at
// the screen's device pixels, and at one device pixel a CSS pixel; one
// canvas where the two are the same, since the first picture taken of a
// canvas costs most of a frame.
let paper, lowPaper;
const above = document.getElementById('marks');
const shape = (tag) => above.appendChild(document.createElementNS(above.namespaceURI, tag));
const outlines = [1, 2, 3, 4].map(() => shape('rect'));
const halo = shape('circle');
const bar = document.getElementById('bar');
const panel = document.getElementById('panel');
const find = document.getElementById('find');
const found = document.getElementById('found');
const onlyUnplaced = document.getElementById('only-unplaced');
const onlyChanges = document.getElementById('only-changes');

document.title = data.title;
document.getElementById('title').textContent = data.title;
canvas.setAttribute('aria-label', 'Map of ' + data.title);
// The controls are shown once the script is there to work them.
document.getElementById('tools').hidden = false;
if (data.compare !== '') {
  document.getElementById('compare').textContent = data.compare;
  document.getElementById('changes').hidden = false;
}

// The view: a map unit is `scale` pixels, and the map's origin is at
// (ox, oy) in the window.
let width = 0, height = 0, scale = 1, ox = 0, oy = 0;
let moving = false;  // whether the view moved since the last frame
let selected = -1;
const shown = (i) => (!onlyUnplaced.checked || positionOf(i) === 0) &&
                     (!onlyChanges.checked || changeOf(i) !== SAME);

const fit = () => {
  const top = bar.offsetHeight, pad = 16;
  scale = Math.max(0.01, Math.min((width - 2 * pad) / 1000, (height - top - 2 * pad) / 1000));
  ox = (width - 1000 * scale) / 2;
  oy = top + (height - top - 1000 * scale) / 2;
};
let paperRatio = 0, header = 0;  // the header's height when the window was last sized
const resize = () => {
  const ratio = window.devicePixelRatio || 1;
  // The tiles and stamps are painted for the screen's resolution.
  if (ratio !== paperRatio) {
    paperRatio = ratio;
    forgetTiles();
    stampsAt.clear();
  }
  width = window.innerWidth;
  height = window.innerHeight;
  // The panel stands below the header, however many rows the header's
  // items wrap into in a narrow window.
  header = bar.offsetHeight;
  const top = bar.offsetTop + header + 8;
  panel.style.top = top + 'px';
  panel.style.maxHeight = Math.max(80, height - top - 10) + 'px';
  lowPaper = new OffscreenCanvas(Math.round(width), Math.round(height));
  paper = ratio === 1 ? lowPaper
                      : new OffscreenCanvas(Math.round(width * ratio), Math.round(height * ratio));
};
// Zooms by `factor` keeping the map point under (sx, sy) in place.
const zoom = (factor, sx = width / 2, sy = height / 2) => {
  const next = Math.min(400, Math.max(0.01, scale * factor));
  ox = sx - (sx - ox) * next / scale;
  oy = sy - (sy - oy) * next / scale;
  scale = next;
  moving = true;
  redraw();
};
const pan = (dx, dy) => {
  ox += dx;
  oy += dy;
  moving = true;
  redraw();
};
const toScreen = (x, y) => [ox + x * scale, oy + y * scale];
// In pixels at `s` pixels a unit: a city's dot, and the ring round an
// unplaced label's city.
const dotRadius = (s = scale) => Math.min(4, Math.max(1, 2.5 * s));
const ringRadius = (s = scale) => Math.min(14, Math.max(3, 7 * s));
