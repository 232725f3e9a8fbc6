// The page's script: draws the result that mapview wrote into the page's
// data block, and lets the reader zoom, pan, point at a city, find one and
// filter what is drawn. Every number and word comes from the data block;
// names reach the screen only as canvas text and text nodes. Its files are
// joined, in the order CMakeLists.txt lists them, into one closure in
// strict mode (cmake/embed.cmake), so each sees what the earlier ones
// declare; this one is last.
//
// The controls and the start: the switches, the buttons, the keys, the
// wheel and the pointers, resizing, the picture for printing, the hooks
// of the tests and the benchmark, and the first frames.

// A switch changes what is drawn, and so what a search finds.
const filtered = () => {
  forgetSearch();
  forgetTiles();
  forgetNames();
  printedFor = null;
  if (selected >= 0 && !shown(selected)) select(-1);
  redraw();
};
onlyUnplaced.addEventListener('change', filtered);
onlyChanges.addEventListener('change', filtered);
document.getElementById('fit').addEventListener('click', () => {
  fit();
  redraw();
});
document.getElementById('zoom-in').addEventListener('click', () => zoom(1.5));
document.getElementById('zoom-out').addEventListener('click', () => zoom(1 / 1.5));

window.addEventListener('keydown', (e) => {
  if (e.target instanceof HTMLInputElement && e.target.type === 'search') return;
  const step = 80;
  switch (e.key) {
    case '+': case '=': zoom(1.5); break;
    case '-': case '_': case '\u2212': zoom(1 / 1.5); break;
    case 'ArrowLeft': pan(step, 0); break;
    case 'ArrowRight': pan(-step, 0); break;
    case 'ArrowUp': pan(0, step); break;
    case 'ArrowDown': pan(0, -step); break;
    case 'Escape': select(-1); break;
    default: return;
  }
  e.preventDefault();
});

above.addEventListener('wheel', (e) => {
  e.preventDefault();
  const lines = e.deltaMode === 1 ? 16 : e.deltaMode === 2 ? height : 1;
  // Up and down zoom; sideways, as a trackpad scrolls, pans.
  if (e.deltaX !== 0) pan(-e.deltaX * lines, 0);
  if (e.deltaY !== 0) zoom(Math.exp(-e.deltaY * lines * 0.002), e.clientX, e.clientY);
}, {passive: false});

// Pointers down: one drags the map, two pinch it. A press that ends
// where it began is a tap, and picks.
const down = new Map();
let dragged = false, pinch = 0;
const spread = () => {
  const [a, b] = [...down.values()];
  return [Math.hypot(a.x - b.x, a.y - b.y), (a.x + b.x) / 2, (a.y + b.y) / 2];
};
above.addEventListener('pointerdown', (e) => {
  above.setPointerCapture(e.pointerId);
  down.set(e.pointerId, {x: e.clientX, y: e.clientY, x0: e.clientX, y0: e.clientY});
  dragged = down.size > 1;
  if (down.size === 2) pinch = spread()[0];
});
above.addEventListener('pointermove', (e) => {
  pointedAt = performance.now();
  const p = down.get(e.pointerId);
  if (!p) {
    if (e.pointerType === 'mouse') {
      const i = pick(e.clientX, e.clientY);
      if (i >= 0 && i !== selected) select(i);
    }
    return;
  }
  if (down.size === 1) {
    if (Math.hypot(e.clientX - p.x0, e.clientY - p.y0) > 4) dragged = true;
    if (dragged) pan(e.clientX - p.x, e.clientY - p.y);
    p.x = e.clientX;
    p.y = e.clientY;
  } else if (down.size === 2) {
    const [before, mx0, my0] = spread();
    p.x = e.clientX;
    p.y = e.clientY;
    const [after, mx, my] = spread();
    pan(mx - mx0, my - my0);
    if (before > 0 && pinch > 0) zoom(after / before, mx, my);
  }
});
const up = (e) => {
  const p = down.get(e.pointerId);
  if (!p) return;
  down.delete(e.pointerId);
  if (down.size === 0 && !dragged && e.type === 'pointerup') select(pick(e.clientX, e.clientY));
  if (down.size === 0) dragged = false;
};
above.addEventListener('pointerup', up);
above.addEventListener('pointercancel', up);

// A resize keeps the scale and the map point at the middle of the view.
window.addEventListener('resize', () => {
  // The header has its new height already.
  const x = (width / 2 - ox) / scale, y = ((height + header) / 2 - oy) / scale;
  resize();
  ox = width / 2 - x * scale;
  oy = (height + header) / 2 - y * scale;
  redraw();
});

// Printed, the whole map is drawn for the paper, PRINT pixels square:
// the window's picture would be a stretched, blurred part of the map.
const PRINT = 2400;
const printed = document.getElementById('print');
let printedFor = null;  // what the paper's picture shows: the switches
const drawForPrint = () => {
  const showing = onlyUnplaced.checked + ' ' + onlyChanges.checked;
  if (printedFor === showing) return;
  printedFor = showing;
  printed.width = printed.height = PRINT;
  const g = printed.getContext('2d');
  const s = PRINT / 1020;
  paint(g, s, 10 * s, 10 * s, -10, -10, 1010, 1010);
};
window.addEventListener('beforeprint', drawForPrint);
window.matchMedia('print').addEventListener('change', (e) => {
  if (e.matches) drawForPrint();
});

// For the tests and the benchmark: what was drawn, where a map point is
// in the window, and when the first frame was drawn and shown, in ms from
// the start of the page's loading.
window.mapview = {
  count: n,
  get drawn() { return census(); },
  firstDrawn: 0,
  firstShown: 0,
  view: () => [scale, ox, oy],
  // The window point of city i's point, or of the middle of its label.
  screenOf: (i, where) => {
    if (where === 'label') {
      const r = rectOf(i, positionOf(i));
      return toScreen((r[0] + r[2]) / 2, (r[1] + r[3]) / 2);
    }
    return toScreen(point[2 * i] + 0.5, point[2 * i + 1] + 0.5);
  },
};

resize();
fit();
draw(true);
window.mapview.firstDrawn = performance.now();
// The frame after the first one has begun: the first is on the screen.
// Between the frames the grid of what reaches where is made, the names
// are chosen and the tiles of the first view painted (idleWork()).
requestAnimationFrame(() => requestAnimationFrame(() => {
  window.mapview.firstShown = performance.now();
}));
