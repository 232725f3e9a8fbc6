// The frames: the tiles kept and painted, within a frame's budget or
// between frames, the census of what the window shows, draw(), the work
// done where the browser is idle, the pointed city's outlines, and the
// redraws scheduled for the next frame.

// The first frame paints the window whole, as one picture, which is
// kept (`whole`, with the view it shows). Later frames are made of tiles
// 256 pixels square (tileSize() device pixels), each painted once at the
// scale of the frame that needed it and kept: a frame copies the tiles of
// its scale. A frame that follows a move paints those it lacks while its
// budget (budget(), at most BUDGET ms) lasts, as far as the time a tile
// is expected to take (tileMsAt()) says one more fits; where tiles are
// missing it first lays the whole picture and the previous scale's tiles
// under them, stretched to the view. The rest are painted between
// frames, where the browser is idle, and the view is drawn again once
// they are there. So a step of a pan copies pictures, a step of a zoom
// paints no more than a few tiles, and no frame waits for more.
const BUDGET = 10, MOST_TILES = 300;
// For the benchmark's trace: the frames' parts as performance.measure()
// spans, from `start` to now, in a page opened with window.mapviewSpans
// set; else nothing, so that no entries pile up.
const measure = window.mapviewSpans === true
    ? (name, start) => performance.measure(name, {start})
    : () => {};
const tileSize = () => 256 * (window.devicePixelRatio || 1);
let tiles = new Map();  // "scale tx ty" -> its ImageBitmap; the least used first
let previous = 0;       // the scale of the last frame but one of another scale
let whole = null;       // {picture, scale, ox, oy}; the picture null until it is copied
let showingWhole = false;  // whether the screen shows `whole` as it is
const forgetTiles = () => {
  for (const tile of tiles.values()) tile.close();
  tiles = new Map();
  forgetParts();
  previous = 0;
  if (whole && whole.picture) whole.picture.close();
  whole = null;
  showingWhole = false;
};
// The span in map units of a tile at `s` pixels a unit.
const spanAt = (s) => tileSize() / ((window.devicePixelRatio || 1) * s);
const tileAt = (s, tx, ty) => {
  const key = s + ' ' + tx + ' ' + ty, tile = tiles.get(key);
  if (tile) {
    tiles.delete(key);
    tiles.set(key, tile);
  }
  return tile;
};
// The items the grid of what reaches where lists in the cells under the
// map box [x0, x1) x [y0, y1), a city counted in each cell it reaches
// into.
const itemsIn = (x0, y0, x1, y1) => {
  const grid = reach();
  let items = 0;
  for (let cx = cellOf(x0); cx <= cellOf(x1); ++cx) {
    for (let cy = cellOf(y0); cy <= cellOf(y1); ++cy) {
      items += grid.start[cx * CELLS + cy + 1] - grid.start[cx * CELLS + cy];
    }
  }
  return items;
};
// A tile is painted whole, or, where that would hold the browser up, in
// k x k parts (below): part j, counted row by row, of tile (tx, ty) at
// `s` covers the map box partBox() gives.
const partBox = (s, tx, ty, k, j) => {
  const span = spanAt(s) / k, px = tx * k + (j % k), py = ty * k + Math.floor(j / k);
  return [px * span, py * span, (px + 1) * span, (py + 1) * span];
};
// The time a tile takes grows with what it draws, from a millisecond for
// a few cities to tens of them for thousands over a country at Fit:
// expected, msPerItem ms for each item under it and TILE_ITEMS items'
// worth for the tile itself (its pixels, its grid), a part a share of
// that, at the slowest rate of the pieces painted lately, forgotten
// slowly; at first, 2 ms for a tile with nothing on it.
const TILE_ITEMS = 150;
let msPerItem = 2 / TILE_ITEMS;
const partMs = (s, tx, ty, k, j) =>
  msPerItem * (itemsIn(...partBox(s, tx, ty, k, j)) + TILE_ITEMS / (k * k));
const tileMsAt = (s, tx, ty) => partMs(s, tx, ty, 1, 0);
// Paints part j of k x k of tile (tx, ty) at `s` into a picture of its
// own, painted now, not when it is first drawn from.
const paintPart = (s, tx, ty, k, j) => {
  const begun = performance.now(), ratio = window.devicePixelRatio || 1;
  const [x0, y0, x1, y1] = partBox(s, tx, ty, k, j), items = itemsIn(x0, y0, x1, y1);
  const canvas = new OffscreenCanvas(tileSize() / k, tileSize() / k);
  const g = canvas.getContext('2d');
  g.setTransform(ratio, 0, 0, ratio, 0, 0);
  paint(g, s, -x0 * s, -y0 * s, x0, y0, x1, y1);
  const picture = canvas.transferToImageBitmap();
  msPerItem = Math.max(0.9 * msPerItem,
                       (performance.now() - begun) / (items + TILE_ITEMS / (k * k)));
  measure('tile', begun);
  return picture;
};
// Keeps `picture` as tile (tx, ty) at `s`, forgetting the least used
// beyond MOST_TILES.
const keepTile = (s, tx, ty, picture) => {
  tiles.set(s + ' ' + tx + ' ' + ty, picture);
  if (tiles.size > MOST_TILES) {
    const oldest = tiles.keys().next().value;
    tiles.get(oldest).close();
    tiles.delete(oldest);
  }
};
const paintTile = (s, tx, ty) => {
  const picture = paintPart(s, tx, ty, 1, 0);
  keepTile(s, tx, ty, picture);
  return picture;
};
// The tile being painted in parts between frames, one an idle time:
// {s, tx, ty, k, parts}, or null. Its parts are put together into the
// tile once they are all there.
let parted = null;
const forgetParts = () => {
  if (parted) for (const part of parted.parts) part.close();
  parted = null;
};
const joinParts = ({s, tx, ty, k, parts}) => {
  const side = tileSize() / k, tile = new OffscreenCanvas(tileSize(), tileSize());
  const g = tile.getContext('2d');
  parts.forEach((part, j) => g.drawImage(part, (j % k) * side, Math.floor(j / k) * side));
  keepTile(s, tx, ty, tile.transferToImageBitmap());
  forgetParts();
};
// The tiles at `s` over the map box [x0, x1) x [y0, y1), as far as
// anything is drawn.
const tilesOver = (s, x0, y0, x1, y1) => {
  const span = spanAt(s), out = [];
  const from = (v) => Math.floor(Math.max(-50, v) / span);
  const to = (v) => Math.floor(Math.min(1050, v) / span);
  for (let tx = from(x0); tx <= to(x1); ++tx) {
    for (let ty = from(y0); ty <= to(y1); ++ty) out.push([tx, ty]);
  }
  return out;
};
// Lays what is kept of other views under the tiles a frame lacks: the
// whole picture, then the tiles of the previous scale, stretched.
const cover = (c, r, x0, y0, x1, y1) => {
  if (whole && whole.picture) {
    // Painted at one device pixel a CSS pixel.
    const k = scale / whole.scale, p = whole.picture;
    c.drawImage(p, (ox - whole.ox * k) * r, (oy - whole.oy * k) * r, p.width * k * r,
                p.height * k * r);
  }
  if (previous === 0) return;
  const near = spanAt(previous), size = near * scale * r;
  for (const [tx, ty] of tilesOver(previous, x0, y0, x1, y1)) {
    const tile = tiles.get(previous + ' ' + tx + ' ' + ty);
    if (tile) {
      c.drawImage(tile, (ox + tx * near * scale) * r, (oy + ty * near * scale) * r, size, size);
    }
  }
};

// What is drawn in the window: counted from the view for the tests and
// the benchmark, with the frames drawn so far and the last one's time.
let frames = 0, lastMs = 0, missing = 0;
const census = () => {
  const x0 = -ox / scale, x1 = (width - ox) / scale, y0 = -oy / scale, y1 = (height - oy) / scale;
  const visible = (r) => r[2] > x0 && r[0] < x1 && r[3] > y0 && r[1] < y1;
  const s = scale;
  // names: the placed labels' names drawn, at their own size or (legible)
  // chosen and drawn at LEGIBLE.
  const count = {frames, labels: 0, names: 0, legible: 0, beside: 0, dots: 0, rings: 0, gained: 0,
                 lost: 0, moved: 0, ms: lastMs, missing};
  const kinds = ['', 'gained', 'lost', 'moved'];
  const chosen = legibleFor(s);
  for (const i of chosen.cities) {
    if (!nameDrawn(i, s) && visible(legibleBox(i, s))) ++count.legible;
  }
  count.names = count.legible;
  for (let i = 0; i < n; ++i) {
    if (!shown(i)) continue;
    const code = positionOf(i);
    if (code !== 0 && visible(rectOf(i, code))) {
      ++count.labels;
      if (nameDrawn(i, s)) ++count.names;
    }
    if (code === 0 && besideDrawn(chosen, i, s) && visible(besideOf(i))) ++count.beside;
    const x = point[2 * i] + 0.5, y = point[2 * i + 1] + 0.5;
    if (onMap(i) && x > x0 - 20 && x < x1 + 20 && y > y0 - 20 && y < y1 + 20) {
      ++count.dots;
      if (code === 0) ++count.rings;
    }
    const kind = changeOf(i);
    if (kind !== SAME && ((code && visible(rectOf(i, code))) ||
                          (other[i] && visible(rectOf(i, other[i])))))
      ++count[kinds[kind]];
  }
  return count;
};

// The time a frame's script may take to paint tiles: what is left of a
// frame, FRAME ms, once the frame's picture is made and handed to the
// canvas on the screen (`handMs`, in the frames made of tiles: the canvas
// off the screen draws the tiles it was given only as its picture is
// taken, which on a busy core has taken most of a frame) and the work
// that follows the script in the frame (above all the hand-over of the
// picture to the compositor, which on a screen of ratio 2 can take half a
// frame) are done, less a margin. That work is timed by a message posted
// as the script ends, which is taken once the frame's task is over
// (`afterMs`). Both are the longest lately, forgotten slowly.
const FRAME = 1000 / 60, MARGIN = 3;
let afterMs = 4, handMs = 2, endedAt = 0;
const frameEnd = new MessageChannel();
frameEnd.port1.onmessage = () => {
  afterMs = Math.max(0.9 * afterMs, performance.now() - endedAt);
};
const budget = () => Math.min(BUDGET, FRAME - handMs - afterMs - MARGIN);
// Hands `picture` to the canvas on the screen, and times what follows.
const show = (picture) => {
  screenMap.transferFromImageBitmap(picture);
  ++frames;
  endedAt = performance.now();
  frameEnd.port2.postMessage(0);
};

// Draws a frame: the window whole when `first` (the first frame, and the
// first after a switch), else its tiles. A frame that follows a move
// paints the tiles it lacks while the budget lasts and what is needed to
// paint them is there (readyAt()); a frame at rest paints none, and
// leaves them to the time between frames (idleWork()), which draws the
// frame again once they are all there. True when a frame at rest, at the
// screen's ratio, should follow.
let lastScale = 0;
const draw = (first = false) => {
  const start = performance.now(), ratio = window.devicePixelRatio || 1;
  // A frame that follows a move is made at one device pixel a CSS pixel,
  // which on a screen of a higher ratio copies a fraction of the pixels;
  // the frame after it, at rest, at the screen's own. So is the whole
  // picture of the first frame: on such a screen it is the faster, and
  // the frames of a move that follows it do not change the size of the
  // picture on the screen, which costs Chromium's compositor more than a
  // frame.
  first = first || whole === null;
  const moved = moving && !first, r = moved || first ? 1 : ratio;
  moving = false;
  // A zoom's frame knows the names of a level where none is chosen, and
  // so can paint its tiles; other levels' wait until the scale is still
  // (idleWork()).
  if (moved && nothingToChoose(levelOf(scale))) legibleFor(scale);
  const fits = (tx, ty) =>
    moved && readyAt(scale) && performance.now() + tileMsAt(scale, tx, ty) - start < budget();
  const target = r === ratio ? paper : lowPaper, c = target.getContext('2d');
  c.setTransform(1, 0, 0, 1, 0, 0);
  // A move's frame copies its pictures scaled without smoothing, which in
  // Chromium's software drawing costs a fraction: it is shown for a frame.
  c.imageSmoothingEnabled = !moved;
  const x0 = -ox / scale, x1 = (width - ox) / scale, y0 = -oy / scale, y1 = (height - oy) / scale;
  if (scale !== lastScale) {
    [previous, lastScale] = [lastScale, scale];
    if (!first) zoomedAt = start;
  }
  missing = r === ratio ? 0 : 1;
  whenIdle();
  if (!first && !moved && ratio === 1 && showingWhole && whole.named && scale === whole.scale &&
      ox === whole.ox && oy === whole.oy) {
    // The screen shows the whole picture of this view already.
    return false;
  }
  if (first) {
    c.fillStyle = '#ffffff';
    c.fillRect(0, 0, width, height);
    // With the names chosen at this scale if they are there: the first
    // frame does not wait for them, and the tiles bring them.
    const chosen = legibleAt.get(levelOf(scale));
    paint(c, scale, ox, oy, x0, y0, x1, y1, chosen || NO_NAMES);
    // The picture on the screen is kept by a copy of it made as it is
    // handed over, which shares its pixels.
    const picture = target.transferToImageBitmap();
    const kept = {picture: null, scale, ox, oy, named: chosen !== undefined};
    whole = kept;
    createImageBitmap(picture).then((copy) => {
      if (whole === kept) kept.picture = copy;
      else copy.close();
    });
    show(picture);
    showingWhole = true;
    if (!kept.named) missing = 1;
    lastMs = performance.now() - start;
    measure('first frame', start);
    return false;
  }
  showingWhole = false;
  const size = tileSize(), todo = tilesOver(scale, x0, y0, x1, y1);
  const have = todo.map(([tx, ty]) => tileAt(scale, tx, ty));
  c.fillStyle = '#ffffff';
  c.fillRect(0, 0, target.width, target.height);
  if (have.some((tile) => !tile)) {
    const covering = performance.now();
    cover(c, r, x0, y0, x1, y1);
    measure('cover', covering);
  }
  // At the screen's ratio the tiles of the frame's own scale are copied
  // pixel for pixel.
  const left = Math.round(ox * ratio), top = Math.round(oy * ratio), f = r / ratio;
  todo.forEach(([tx, ty], k) => {
    let tile = have[k];
    if (!tile && fits(tx, ty)) tile = paintTile(scale, tx, ty);
    if (!tile) {
      ++missing;
    } else if (f === 1) {
      c.drawImage(tile, left + tx * size, top + ty * size);
    } else {
      c.drawImage(tile, (left + tx * size) * f, (top + ty * size) * f, size * f, size * f);
    }
  });
  const taking = performance.now();
  show(target.transferToImageBitmap());
  handMs = Math.max(0.9 * handMs, performance.now() - taking);
  measure('hand-over', taking);
  lastMs = performance.now() - start;
  measure(moved ? 'frame of a move' : 'frame at rest', start);
  return moved;
};

// Between frames, in the time the browser has idle, a slice at a time:
// the grid of what reaches where, the names chosen at the view's level
// and at the levels either side of it, which a zoom comes to next, then
// the tiles of the view that are missing. An idle time does at most IDLE
// ms of the slices, or paints one tile, or one part of a tile, where the
// time left holds it (partMs(); or, so that the view is finished however
// slow a part is expected to be, after STARVED idle times that painted
// none): the
// browser may give up to 50 ms at once, and an event that comes in it
// waits for what is begun. Once the tiles are all there the frame is
// drawn again. A browser without idle callbacks gets IDLE ms between
// tasks.
const IDLE = 8, STARVED = 10;
let starved = 0;
// While the reader points, the tiles wait until the pointer has been
// still for QUIET ms: a pointing needs none, and its frame would wait for
// a tile begun as the pointer moved (`pointedAt`, the time it last did).
const QUIET = 150;
let pointedAt = -QUIET;
// While the reader zooms, all of this waits until the scale has been
// still for QUIET ms (`zoomedAt`, the time of the last frame at a new
// scale): it is made for the scale of the moment, which the zoom's next
// step leaves, and on a core that the browser's processes share, its
// slices, and the compiling of their code that they set off, take the
// time that the zoom's frames need.
let zoomedAt = -QUIET;
const idleSoon = window.requestIdleCallback
    ? (work) => requestIdleCallback(work)
    : (work) => setTimeout(() => {
        const end = performance.now() + IDLE;
        work({timeRemaining: () => Math.max(0, end - performance.now())});
      }, 0);
let idleAsked = false;
const whenIdle = () => {
  if (idleAsked) return;
  idleAsked = true;
  idleSoon(idleWork);
};
// The rest of an idle time after a tile or a part of one, in a task of
// its own, so that an event or a frame that came meanwhile goes first.
const goOn = new MessageChannel();
let goingOn = null;  // the idle time's deadline
goOn.port1.onmessage = () => idleWork(goingOn);
const whenStillIdle = (deadline) => {
  idleAsked = true;
  goingOn = deadline;
  goOn.port2.postMessage(0);
};
const idleWork = (deadline) => {
  idleAsked = false;
  const zooming = zoomedAt + QUIET - performance.now();
  if (zooming > 0) {
    idleAsked = true;
    setTimeout(() => idleSoon(idleWork), zooming);
    return;
  }
  const level = levelOf(scale);
  const works = [reachGrid ? null : reachWorkNow()];
  for (const at of [level, level + 1, level - 1]) works.push(legibleAt.has(at) ? null : choosingNow(at));
  const begun = performance.now(), end = begun + Math.min(IDLE, deadline.timeRemaining());
  for (const work of works) {
    if (!work) continue;
    let done = false;
    while (!done && performance.now() < end - 1) done = work.next().done;
    if (!done) {
      measure('slices', begun);
      whenIdle();
      return;
    }
  }
  const still = pointedAt + QUIET - performance.now();
  if (still > 0) {
    setTimeout(whenIdle, still);
    return;
  }
  // The costliest tile first: those that take longest are painted soon
  // after the view has come, and what is left by the time the reader
  // begins to point is quick. A tile that would take more than IDLE ms
  // is painted in as many parts as make each take no more, one an idle
  // time, so that none holds up a frame or an event that comes.
  const x0 = -ox / scale, x1 = (width - ox) / scale, y0 = -oy / scale, y1 = (height - oy) / scale;
  const lacking = tilesOver(scale, x0, y0, x1, y1)
                      .filter(([tx, ty]) => !tiles.has(scale + ' ' + tx + ' ' + ty));
  const going = parted && parted.s === scale &&
                lacking.some(([tx, ty]) => tx === parted.tx && ty === parted.ty);
  if (lacking.length > 0 && !going) {
    forgetParts();
    let best = null, bestMs = -1;
    for (const [tx, ty] of lacking) {
      const ms = tileMsAt(scale, tx, ty);
      if (ms > bestMs) [best, bestMs] = [[tx, ty], ms];
    }
    let k = 1;
    while (k < 8 && bestMs / (k * k) > IDLE) k *= 2;
    parted = {s: scale, tx: best[0], ty: best[1], k, parts: []};
  }
  let finished = 0, painted = false;
  if (lacking.length > 0) {
    const {tx, ty, k, parts} = parted;
    if (partMs(scale, tx, ty, k, parts.length) < deadline.timeRemaining() || starved >= STARVED) {
      parts.push(paintPart(scale, tx, ty, k, parts.length));
      painted = true;
      starved = 0;
      if (parts.length === k * k) {
        joinParts(parted);
        finished = 1;
      }
    } else {
      ++starved;
    }
  }
  if (lacking.length === finished) {
    if (missing > 0) redrawMap();
  } else if (painted && deadline.timeRemaining() > 1) {
    whenStillIdle(deadline);
  } else {
    whenIdle();
  }
};

// The pointed city's four positions, the one it stands in solid, and a
// halo round its point; nothing while no city is pointed at.
const drawMarks = () => {
  above.classList.toggle('none', selected < 0);
  if (selected < 0) return;
  const code = positionOf(selected);
  for (let k = 1; k <= 4; ++k) {
    const r = rectOf(selected, k), box = outlines[k - 1];
    box.setAttribute('x', ox + r[0] * scale);
    box.setAttribute('y', oy + r[1] * scale);
    box.setAttribute('width', (r[2] - r[0]) * scale);
    box.setAttribute('height', (r[3] - r[1]) * scale);
    box.setAttribute('class', k === code ? 'here' : code === 0 ? 'refused' : 'free');
  }
  const [sx, sy] = toScreen(point[2 * selected] + 0.5, point[2 * selected + 1] + 0.5);
  halo.setAttribute('cx', sx);
  halo.setAttribute('cy', sy);
  halo.setAttribute('r', ringRadius() + 4);
};

// Redraws at the next frame: the map and the outlines, or the outlines alone.
let pendingMap = false, pendingMarks = false;
// A frame after a move asks for one at rest.
const schedule = () => {
  requestAnimationFrame(() => {
    const map = pendingMap, marks = pendingMarks;
    pendingMap = pendingMarks = false;
    if (map && draw()) redrawMap();
    if (marks) drawMarks();
  });
};
const redrawMap = () => {
  if (!pendingMap && !pendingMarks) schedule();
  pendingMap = true;
};
const redraw = () => {
  if (!pendingMap && !pendingMarks) schedule();
  pendingMap = pendingMarks = true;
};
const redrawMarks = () => {
  if (!pendingMap && !pendingMarks) schedule();
  pendingMarks = true;
};
