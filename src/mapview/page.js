'use strict';
// Draws the result that mapview wrote into the page's data block, and lets
// the reader zoom, pan, point at a city, find one and filter what is
// drawn. Every number and word comes from the data block; names reach the
// screen only as canvas text and text nodes.
(() => {
  const data = JSON.parse(document.getElementById('data').textContent);
  const n = data.n;

  // The data's numbers are little-endian arrays written as base64.
  const bytesOf = (text) => {
    const bin = atob(text);
    const out = new Uint8Array(bin.length);
    for (let k = 0; k < bin.length; ++k) out[k] = bin.charCodeAt(k);
    return out;
  };
  const numbers = (text, Type, width, read) => {
    const bytes = bytesOf(text);
    const view = new DataView(bytes.buffer);
    const out = new Type(bytes.length / width);
    for (let k = 0; k < out.length; ++k) out[k] = read.call(view, k * width, true);
    return out;
  };
  const point = numbers(data.point, Int16Array, 2, DataView.prototype.getInt16);
  const size = numbers(data.size, Int16Array, 2, DataView.prototype.getInt16);
  const corner = numbers(data.corners, Int32Array, 4, DataView.prototype.getInt32);
  const font = numbers(data.font, Float32Array, 4, DataView.prototype.getFloat32);
  const why = numbers(data.why, Int32Array, 4, DataView.prototype.getInt32);
  // The boxes of the names beside the points, [x1, y1, x2, y2) at 4 i,
  // from records of the city (32 bits) and the box (4 x 16 bits); empty
  // (all 0) for a city without one.
  const beside = new Int16Array(4 * n);
  {
    const bytes = bytesOf(data.beside), view = new DataView(bytes.buffer);
    for (let at = 0; at + 12 <= bytes.length; at += 12) {
      const i = view.getInt32(at, true);
      for (let k = 0; k < 4; ++k) beside[4 * i + k] = view.getInt16(at + 4 + 2 * k, true);
    }
  }
  const state = bytesOf(data.state);
  const other = bytesOf(data.was);
  // Each city's weight, when weights were given, as the report gives it.
  const weight = numbers(data.weight, Uint32Array, 4, DataView.prototype.getUint32);
  const weightOf = (i) => (data.weighted ? ', weight ' + weight[i] : '');
  const names = n === 0 ? [] : data.names.split('\n');

  // state: the position 1-4 (0 unplaced) in bits 0-2, the point on the map
  // in bit 3, the change against the other result in bits 4-5.
  const positionOf = (i) => state[i] & 7;
  const onMap = (i) => (state[i] & 8) !== 0;
  const changeOf = (i) => state[i] >> 4;
  const SAME = 0, GAINED = 1, LOST = 2, MOVED = 3;
  const changeNames = ['', 'gained', 'lost', 'moved'];
  const changeColours = ['', '#1b7837', '#b35806', '#8e44ad'];

  // The conflicts of the k-th unplaced label start at 4 k in `why`: each
  // the code in bits 0-2 and the city in conflict, plus 1, above them.
  const unplacedRank = new Int32Array(n).fill(-1);
  for (let i = 0, k = 0; i < n; ++i) if (positionOf(i) === 0) unplacedRank[i] = k++;

  const named = (i) => 'city ' + (i + 1) + ' (' + names[i] + ')';
  const conflictText = (i, code) => {
    const v = why[4 * unplacedRank[i] + code - 1];
    const kind = v & 7, by = (v >> 3) - 1;
    return data.conflicts[kind] + (by >= 0 ? ' ' + named(by) : '');
  };
  // The rectangle of position code 1-4 of city i: [x1, x2) x [y1, y2).
  const rectOf = (i, code) => {
    const x1 = corner[8 * i + 2 * (code - 1)], y1 = corner[8 * i + 2 * (code - 1) + 1];
    return [x1, y1, x1 + size[2 * i], y1 + size[2 * i + 1]];
  };

  // A grid of cells over the map, each to list the cities that reach into
  // it (`reach`, below), for drawing a piece of the map and for picking.
  const CELLS = 64, CELL = 1000 / CELLS;
  const cellOf = (v) => Math.min(CELLS - 1, Math.max(0, Math.floor(v / CELL)));
  const buildGrid = (each) => {
    const count = new Int32Array(CELLS * CELLS + 1);
    each((c) => ++count[c + 1]);
    for (let c = 0; c < CELLS * CELLS; ++c) count[c + 1] += count[c];
    const items = new Int32Array(count[CELLS * CELLS]);
    const fill = count.slice();
    each((c, i) => { items[fill[c]++] = i; });
    return {start: count, items};
  };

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
  // the screen's device pixels, and at one device pixel a CSS pixel.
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
    paper = new OffscreenCanvas(Math.round(width * ratio), Math.round(height * ratio));
    lowPaper = new OffscreenCanvas(Math.round(width), Math.round(height));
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

  // The order in which cities are drawn, and so which name is drawn first
  // where not all can be: a city's rank in it, and `order`, the cities by
  // rank. Input order; with weights, the heaviest first, as the names
  // beside the points were given their boxes.
  const rank = new Int32Array(n), order = new Int32Array(n);
  for (let i = 0; i < n; ++i) order[i] = i;
  if (data.weighted) order.sort((a, b) => weight[b] - weight[a] || a - b);
  for (let k = 0; k < n; ++k) rank[order[k]] = k;

  const besideOf = (i) => beside.slice(4 * i, 4 * i + 4);
  // The grid of what each city draws in map units (its point, its label or
  // the box of its name beside the point, where its label was in the other
  // result), for finding what reaches into a piece of the map and what is
  // under the pointer. Made when first needed: the first frame, of the
  // whole map, needs none.
  let reachGrid = null;
  const reach = () => {
    if (reachGrid) return reachGrid;
    const extent = new Int32Array(4 * n);
    for (let i = 0; i < n; ++i) {
      let x1 = point[2 * i], y1 = point[2 * i + 1], x2 = x1 + 1, y2 = y1 + 1;
      const code = positionOf(i), w = size[2 * i], h = size[2 * i + 1];
      const label = (c) => {
        if (w <= 0 || h <= 0) return;
        const x = corner[8 * i + 2 * c - 2], y = corner[8 * i + 2 * c - 1];
        x1 = Math.min(x1, x);
        y1 = Math.min(y1, y);
        x2 = Math.max(x2, x + w);
        y2 = Math.max(y2, y + h);
      };
      if (code !== 0) {
        label(code);
      } else if (beside[4 * i + 2] > beside[4 * i]) {
        x1 = Math.min(x1, beside[4 * i]);
        y1 = Math.min(y1, beside[4 * i + 1]);
        x2 = Math.max(x2, beside[4 * i + 2]);
        y2 = Math.max(y2, beside[4 * i + 3]);
      }
      if (other.length > 0 && other[i] !== 0) label(other[i]);
      extent.set([x1, y1, x2, y2], 4 * i);
    }
    reachGrid = buildGrid((add) => {
      for (let i = 0; i < n; ++i) {
        const e = 4 * i;
        for (let cx = cellOf(extent[e]); cx <= cellOf(extent[e + 2] - 1); ++cx) {
          for (let cy = cellOf(extent[e + 1]); cy <= cellOf(extent[e + 3] - 1); ++cy) {
            add(cx * CELLS + cy, i);
          }
        }
      }
    });
    return reachGrid;
  };
  // The cities shown that draw something within the map box [x0, x1) x
  // [y0, y1), in drawing order.
  const seen = new Int32Array(n);
  let seenMark = 0;
  const citiesIn = (x0, y0, x1, y1) => {
    // All that is drawn lies on the map: labels, boxes and the points
    // drawn are on it.
    if (x0 <= 0 && y0 <= 0 && x1 >= 1000 && y1 >= 1000) return order.filter(shown);
    const grid = reach();
    ++seenMark;
    // Ranks, sorted as numbers, which is fast, and turned back into cities.
    const ranks = [];
    for (let cx = cellOf(x0); cx <= cellOf(x1); ++cx) {
      for (let cy = cellOf(y0); cy <= cellOf(y1); ++cy) {
        const cell = cx * CELLS + cy;
        for (let k = grid.start[cell]; k < grid.start[cell + 1]; ++k) {
          const i = grid.items[k];
          if (seen[i] === seenMark || !shown(i)) continue;
          seen[i] = seenMark;
          ranks.push(rank[i]);
        }
      }
    }
    return Int32Array.from(ranks).sort().map((r) => order[r]);
  };

  // A name is drawn where it is at least this many pixels high.
  const READABLE = 4.5;
  const nameDrawn = (i, s) => font[i] * s >= READABLE;

  // A circle of `radius` pixels painted once into a small canvas at the
  // screen's resolution; the function returned stamps it centred on a point
  // of the context it is given. Thousands of stamps draw far faster than as
  // many paths.
  const stamp = (radius, paint) => {
    const ratio = window.devicePixelRatio || 1, half = Math.ceil(radius + 2);
    // A canvas element: drawn from, an OffscreenCanvas is copied anew at
    // every stamp.
    const image = document.createElement('canvas');
    image.width = image.height = Math.ceil(2 * half * ratio);
    const g = image.getContext('2d');
    g.setTransform(ratio, 0, 0, ratio, 0, 0);
    g.beginPath();
    g.arc(half, half, radius, 0, 2 * Math.PI);
    paint(g);
    // At whole pixels and the image's own size a stamp is a plain copy.
    if (ratio === 1) {
      return (to, sx, sy) => to.drawImage(image, Math.round(sx) - half, Math.round(sy) - half);
    }
    return (to, sx, sy) => to.drawImage(image, sx - half, sy - half, 2 * half, 2 * half);
  };
  // The stamps of a dot and of a ring at `s` pixels a unit, kept by their
  // radii, which stop growing and shrinking at a zoom's ends.
  const stampsAt = new Map();
  const stampsFor = (s) => {
    const key = dotRadius(s).toFixed(2) + ' ' + ringRadius(s).toFixed(2);
    if (!stampsAt.has(key)) {
      if (stampsAt.size > 100) stampsAt.clear();
      stampsAt.set(key, {
        dot: stamp(dotRadius(s), (g) => {
          g.fillStyle = '#000000';
          g.fill();
        }),
        // An unplaced label's city: its dot in a red ring, in one stamp. A
        // city left off the map blocks nothing and has no dot: a grey
        // dashed ring.
        ring: stamp(ringRadius(s), (g) => {
          g.strokeStyle = data.hide ? '#999999' : '#ff0000';
          g.lineWidth = data.hide ? 1.5 : 2;
          if (data.hide) g.setLineDash([3, 2]);
          g.stroke();
          if (data.hide) return;
          g.beginPath();
          const middle = Math.ceil(ringRadius(s) + 2);
          g.arc(middle, middle, dotRadius(s), 0, 2 * Math.PI);
          g.fillStyle = '#000000';
          g.fill();
        }),
      });
    }
    return stampsAt.get(key);
  };

  // Paints the map box [x0, x1) x [y0, y1) into `g` at `s` pixels a unit,
  // the map's origin at (gx, gy) in g's pixels: the grid, the unplaced
  // labels' rings under the placed labels, the placed labels and their
  // names, the points, the names beside the rings (each in a box that
  // covers no placed label), and the comparison's marks. Names smaller than
  // READABLE pixels are left out.
  const paint = (g, s, gx, gy, x0, y0, x1, y1) => {
    const at = (x, y) => [gx + x * s, gy + y * s];
    const box = (r) => [gx + r[0] * s, gy + r[1] * s, (r[2] - r[0]) * s, (r[3] - r[1]) * s];
    g.fillStyle = '#ffffff';
    g.fillRect(gx + x0 * s, gy + y0 * s, (x1 - x0) * s, (y1 - y0) * s);
    g.lineWidth = 1;
    g.strokeStyle = '#dddddd';
    g.beginPath();
    for (let v = 100; v < 1000; v += 100) {
      const [sx, sy] = at(v, v);
      g.moveTo(sx, gy);
      g.lineTo(sx, gy + 1000 * s);
      g.moveTo(gx, sy);
      g.lineTo(gx + 1000 * s, sy);
    }
    g.stroke();
    g.strokeStyle = '#000000';
    g.lineWidth = 2;
    g.strokeRect(gx, gy, 1000 * s, 1000 * s);

    // Rings and dots reach this far beyond their points, in units. An
    // unplaced label's ring goes under the placed labels, and its dot with
    // it: no placed label covers another city's point.
    const margin = (ringRadius(s) + 3) / s;
    const cities = citiesIn(x0 - margin, y0 - margin, x1 + margin, y1 + margin);
    const stamps = stampsFor(s);
    for (const i of cities) {
      if (positionOf(i) === 0 && onMap(i)) {
        stamps.ring(g, gx + (point[2 * i] + 0.5) * s, gy + (point[2 * i + 1] + 0.5) * s);
      }
    }
    g.beginPath();
    for (const i of cities) {
      const code = positionOf(i);
      if (code === 0) continue;
      const x = corner[8 * i + 2 * (code - 1)], y = corner[8 * i + 2 * (code - 1) + 1];
      g.rect(gx + x * s, gy + y * s, size[2 * i] * s, size[2 * i + 1] * s);
    }
    g.fillStyle = '#e6eefc';
    g.fill();
    g.strokeStyle = '#3366cc';
    g.lineWidth = Math.min(1, Math.max(0.25, 0.5 * s));
    g.stroke();

    let current = '';
    const setFont = (px) => {
      const f = px.toFixed(1) + 'px monospace';
      if (f !== current) g.font = current = f;
    };
    g.textAlign = 'center';
    g.textBaseline = 'alphabetic';
    g.fillStyle = '#000000';
    for (const i of cities) {
      if (positionOf(i) === 0 || !nameDrawn(i, s)) continue;
      const r = rectOf(i, positionOf(i)), px = font[i] * s;
      setFont(px);
      // The baseline puts the middle of the em box, 0.26 em above it in
      // common fonts, at the middle of the label.
      g.fillText(names[i], gx + (r[0] + r[2]) / 2 * s, gy + (r[1] + r[3]) / 2 * s + 0.26 * px,
                 (r[2] - r[0]) * s);
    }
    for (const i of cities) {
      if (positionOf(i) !== 0 && onMap(i)) {
        stamps.dot(g, gx + (point[2 * i] + 0.5) * s, gy + (point[2 * i + 1] + 0.5) * s);
      }
    }
    g.textAlign = 'left';
    for (const i of cities) {
      if (positionOf(i) !== 0 || beside[4 * i + 2] <= beside[4 * i] || !nameDrawn(i, s)) continue;
      const r = besideOf(i);
      const px = font[i] * s;
      setFont(px);
      g.fillStyle = 'rgba(255, 255, 255, 0.8)';
      g.fillRect(...box(r));
      g.fillStyle = data.hide ? '#777777' : '#cc0000';
      g.fillText(names[i], gx + r[0] * s, gy + (point[2 * i + 1] + 0.5) * s + 0.35 * px,
                 (r[2] - r[0]) * s);
    }

    // The comparison: each changed label outlined in its colour, where it
    // was drawn dashed.
    if (data.compare !== '') {
      g.lineWidth = 2.5;
      for (const i of cities) {
        const kind = changeOf(i);
        if (kind === SAME) continue;
        g.strokeStyle = changeColours[kind];
        if (other[i]) {
          g.setLineDash([4, 3]);
          g.strokeRect(...box(rectOf(i, other[i])));
          g.setLineDash([]);
        }
        if (positionOf(i)) g.strokeRect(...box(rectOf(i, positionOf(i))));
      }
    }
  };

  // The first frame paints the window whole, as one picture, which is
  // kept (`whole`, with the view it shows). Later frames are made of tiles
  // 256 pixels square (tileSize() device pixels), each painted once at the
  // scale of the frame that needed it and kept: a frame copies the tiles of
  // its scale, and paints those it lacks until BUDGET ms after it began, as
  // far as the time a tile took lately (`tileMs`) says one more fits; what
  // is left of the frame copies the tiles and hands the picture over. Where
  // tiles are missing it first lays the whole picture and the previous
  // scale's tiles under them, stretched to the view, and the next frame
  // paints more. So a step of a pan copies pictures, and a step of a zoom
  // paints no more than a few tiles.
  const BUDGET = 10, MOST_TILES = 300;
  let tileMs = 4;
  const tileSize = () => 256 * (window.devicePixelRatio || 1);
  let tiles = new Map();  // "scale tx ty" -> its ImageBitmap; the least used first
  let previous = 0;       // the scale of the last frame but one of another scale
  let whole = null;       // {picture, scale, ox, oy}; the picture null until it is copied
  let showingWhole = false;  // whether the screen shows `whole` as it is
  const forgetTiles = () => {
    for (const tile of tiles.values()) tile.close();
    tiles = new Map();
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
  const paintTile = (s, tx, ty) => {
    const begun = performance.now(), ratio = window.devicePixelRatio || 1, span = spanAt(s);
    const tile = new OffscreenCanvas(tileSize(), tileSize());
    const g = tile.getContext('2d');
    g.setTransform(ratio, 0, 0, ratio, 0, 0);
    paint(g, s, -tx * span * s, -ty * span * s, tx * span, ty * span, (tx + 1) * span,
          (ty + 1) * span);
    // Kept as a picture: painted now, not when it is first drawn from.
    const picture = tile.transferToImageBitmap();
    // The slowest lately, forgotten slowly.
    tileMs = Math.max(0.9 * tileMs, performance.now() - begun);
    tiles.set(s + ' ' + tx + ' ' + ty, picture);
    if (tiles.size > MOST_TILES) {
      const oldest = tiles.keys().next().value;
      tiles.get(oldest).close();
      tiles.delete(oldest);
    }
    return picture;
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
      const k = scale / whole.scale, f = r / (window.devicePixelRatio || 1), p = whole.picture;
      c.drawImage(p, (ox - whole.ox * k) * r, (oy - whole.oy * k) * r, p.width * k * f,
                  p.height * k * f);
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
    const count = {frames, labels: 0, names: 0, beside: 0, dots: 0, rings: 0, gained: 0, lost: 0,
                   moved: 0, ms: lastMs, missing};
    const kinds = ['', 'gained', 'lost', 'moved'];
    for (let i = 0; i < n; ++i) {
      if (!shown(i)) continue;
      const code = positionOf(i);
      if (code !== 0 && visible(rectOf(i, code))) {
        ++count.labels;
        if (nameDrawn(i, s)) ++count.names;
      }
      if (code === 0 && besideOf(i)[2] > besideOf(i)[0] && visible(besideOf(i)) && nameDrawn(i, s))
        ++count.beside;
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

  // Draws a frame: the window whole when `first` (the first frame, and
  // the first after a switch), else its tiles, those missing painted while
  // the budget lasts. True when nothing was missing.
  let lastScale = 0;
  const draw = (first = false) => {
    const start = performance.now(), ratio = window.devicePixelRatio || 1;
    // A frame that follows a move is made at one device pixel a CSS pixel,
    // which on a screen of a higher ratio copies a fraction of the pixels;
    // the frame after it, at rest, at the screen's own.
    const moved = moving && !first && whole !== null, r = moved ? 1 : ratio;
    moving = false;
    // Whether one more tile fits in the budget; at rest the first always
    // does, so that the frames that refine the view end.
    let painted = 0;
    const fits = () =>
      (!moved && painted++ === 0) || performance.now() + tileMs - start < BUDGET;
    const target = r === ratio ? paper : lowPaper, c = target.getContext('2d');
    c.setTransform(1, 0, 0, 1, 0, 0);
    const x0 = -ox / scale, x1 = (width - ox) / scale, y0 = -oy / scale, y1 = (height - oy) / scale;
    if (scale !== lastScale) [previous, lastScale] = [lastScale, scale];
    missing = r === ratio ? 0 : 1;
    if (!first && showingWhole && r === ratio && scale === whole.scale && ox === whole.ox &&
        oy === whole.oy) {
      // The screen shows the whole picture of this view: the tiles are
      // only painted, for the moves to come.
      for (const [tx, ty] of tilesOver(scale, x0, y0, x1, y1)) {
        if (tileAt(scale, tx, ty)) continue;
        if (fits()) paintTile(scale, tx, ty);
        else ++missing;
      }
      return missing === 0;
    }
    if (first || !whole) {
      c.setTransform(ratio, 0, 0, ratio, 0, 0);
      c.fillStyle = '#ffffff';
      c.fillRect(0, 0, width, height);
      paint(c, scale, ox, oy, x0, y0, x1, y1);
      // The picture on the screen is kept by a copy of it made as it is
      // handed over, which shares its pixels.
      const picture = target.transferToImageBitmap(), kept = {picture: null, scale, ox, oy};
      whole = kept;
      createImageBitmap(picture).then((copy) => {
        if (whole === kept) kept.picture = copy;
        else copy.close();
      });
      screenMap.transferFromImageBitmap(picture);
      showingWhole = true;
      ++frames;
      lastMs = performance.now() - start;
      return true;
    } else {
      showingWhole = false;
      const size = tileSize(), todo = tilesOver(scale, x0, y0, x1, y1);
      const have = todo.map(([tx, ty]) => tileAt(scale, tx, ty));
      c.fillStyle = '#ffffff';
      c.fillRect(0, 0, target.width, target.height);
      if (have.some((tile) => !tile)) cover(c, r, x0, y0, x1, y1);
      // At the screen's ratio the tiles of the frame's own scale are copied
      // pixel for pixel.
      const left = Math.round(ox * ratio), top = Math.round(oy * ratio), f = r / ratio;
      todo.forEach(([tx, ty], k) => {
        let tile = have[k];
        if (!tile && fits()) tile = paintTile(scale, tx, ty);
        if (!tile) {
          ++missing;
        } else if (f === 1) {
          c.drawImage(tile, left + tx * size, top + ty * size);
        } else {
          c.drawImage(tile, (left + tx * size) * f, (top + ty * size) * f, size * f, size * f);
        }
      });
    }
    screenMap.transferFromImageBitmap(target.transferToImageBitmap());
    ++frames;
    lastMs = performance.now() - start;
    return missing === 0;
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
  // A frame that lacked tiles asks for the next one, which paints more.
  const schedule = () => {
    requestAnimationFrame(() => {
      const map = pendingMap, marks = pendingMarks;
      pendingMap = pendingMarks = false;
      if (map && !draw()) redrawMap();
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

  // The city at window point (sx, sy): one whose point is within a few
  // pixels, else the placed label under it, else an unplaced label's ring.
  const pick = (sx, sy) => {
    const x = (sx - ox) / scale, y = (sy - oy) / scale, grid = reach();
    const nearest = (within) => {
      let best = -1, bestDistance = within * within;
      for (let cx = cellOf(x - within); cx <= cellOf(x + within); ++cx) {
        for (let cy = cellOf(y - within); cy <= cellOf(y + within); ++cy) {
          const cell = cx * CELLS + cy;
          for (let k = grid.start[cell]; k < grid.start[cell + 1]; ++k) {
            const i = grid.items[k];
            if (!onMap(i) || !shown(i)) continue;
            const dx = point[2 * i] + 0.5 - x, dy = point[2 * i + 1] + 0.5 - y;
            const d = dx * dx + dy * dy;
            // Of cities at one distance, the last in input order.
            if (d < bestDistance || (d === bestDistance && i > best)) [best, bestDistance] = [i, d];
          }
        }
      }
      return best;
    };
    const dot = nearest((dotRadius() + 3) / scale);
    if (dot >= 0) return dot;
    if (x >= 0 && x < 1000 && y >= 0 && y < 1000) {
      const cell = cellOf(x) * CELLS + cellOf(y);
      for (let k = grid.start[cell]; k < grid.start[cell + 1]; ++k) {
        const i = grid.items[k];
        if (positionOf(i) === 0 || !shown(i)) continue;
        const r = rectOf(i, positionOf(i));
        if (x >= r[0] && x < r[2] && y >= r[1] && y < r[3]) return i;
      }
    }
    const near = nearest(ringRadius() / scale);
    return near >= 0 && positionOf(near) === 0 ? near : -1;
  };

  const line = (text, cls) => {
    const div = document.createElement('div');
    div.textContent = text;
    if (cls) div.className = cls;
    panel.appendChild(div);
  };
  const select = (i) => {
    selected = i;
    panel.replaceChildren();
    panel.hidden = i < 0;
    if (i >= 0) {
      const code = positionOf(i), w = size[2 * i], h = size[2 * i + 1];
      line(named(i), 'name');
      line('at ' + point[2 * i] + ' ' + point[2 * i + 1] + weightOf(i) + ', label ' + w + ' x ' +
           h);
      if (!onMap(i)) line('off the map, not drawn');
      if (code !== 0) {
        const r = rectOf(i, code);
        line('placed at ' + data.positions[code] + ', corner ' + r[0] + ' ' + r[1]);
      } else {
        line(data.positions[0], data.hide ? 'left-off' : 'unplaced');
        for (let k = 1; k <= 4; ++k) line(data.positions[k] + ': ' + conflictText(i, k));
      }
      const kind = changeOf(i);
      if (kind !== SAME) {
        line(changeNames[kind] + ' ' + named(i) + weightOf(i) + ': ' + data.positions[code] + ', ' +
             data.positions[other[i]] + ' in ' + data.other, 'change ' + changeNames[kind]);
      }
    }
    redrawMarks();
  };

  // Centres city i and zooms in until its name can be read; the map is
  // drawn again in the view it moved to.
  const centre = (i) => {
    const wanted = Math.max(scale, 14 / Math.max(1, font[i]));
    scale = Math.min(400, wanted);
    ox = width / 2 - (point[2 * i] + 0.5) * scale;
    oy = (height + bar.offsetHeight) / 2 - (point[2 * i + 1] + 0.5) * scale;
    redraw();
  };

  let matches = [], match = -1, lastQuery = null;
  // The next search starts afresh, and the count of the last one goes.
  const forgetSearch = () => {
    lastQuery = null;
    found.textContent = '';
  };
  // Names and queries are compared as they read: without the characters
  // that show nothing (a soft hyphen, a zero-width space), in lower case.
  const plain = (text) => text.replace(/\p{Cf}/gu, '').toLowerCase();
  let plainNames = null;
  const wordChar = /[\p{L}\p{N}]/u;
  // How well `name` matches `query`, both plain: 0 the whole name, 1 a
  // whole word of it, 2 the start of a word, 3 anywhere; -1 not at all.
  const matchRank = (name, query) => {
    if (name === query) return 0;
    let best = -1;
    for (let k = name.indexOf(query); k >= 0; k = name.indexOf(query, k + 1)) {
      const starts = k === 0 || !wordChar.test(name[k - 1]);
      const end = k + query.length;
      const ends = end === name.length || !wordChar.test(name[end]);
      const rank = starts ? (ends ? 1 : 2) : 3;
      if (best < 0 || rank < best) best = rank;
      if (best === 1) break;
    }
    return best;
  };
  // The cities shown that match `query`: the city of that number first,
  // then the names by matchRank(), each rank in drawing order.
  const matching = (query) => {
    const out = [];
    const number = /^#?([0-9]+)$/.exec(query);
    const numbered = number ? Number(number[1]) - 1 : -1;
    if (numbered >= 0 && numbered < n && shown(numbered)) out.push(numbered);
    const wanted = plain(query);
    if (wanted === '') return out;
    if (!plainNames) plainNames = names.map(plain);
    const ranks = [[], [], [], []];
    for (let i = 0; i < n; ++i) {
      if (i === numbered || !shown(i)) continue;
      const r = matchRank(plainNames[i], wanted);
      if (r >= 0) ranks[r].push(i);
    }
    for (const r of ranks) {
      for (const i of r.sort((a, b) => rank[a] - rank[b])) out.push(i);
    }
    return out;
  };
  const search = () => {
    const query = find.value.trim();
    if (query !== lastQuery) {
      lastQuery = query;
      matches = query === '' ? [] : matching(query);
      match = -1;
    }
    if (matches.length === 0) {
      found.textContent = query === '' ? '' : 'no city';
      select(-1);
      return;
    }
    match = (match + 1) % matches.length;
    found.textContent = (match + 1) + ' of ' + matches.length;
    centre(matches[match]);
    select(matches[match]);
  };

  find.addEventListener('keydown', (e) => {
    if (e.key === 'Enter') {
      e.preventDefault();
      search();
    } else if (e.key === 'Escape') {
      find.blur();
      forgetSearch();
      select(-1);
    }
    e.stopPropagation();
  });
  // A switch changes what is drawn, and so what a search finds.
  const filtered = () => {
    forgetSearch();
    forgetTiles();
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
  // Then the grid of what reaches where is made, and the frames paint the
  // tiles of the first view, a few at a time.
  requestAnimationFrame(() => requestAnimationFrame(() => {
    window.mapview.firstShown = performance.now();
    reach();
    redrawMap();
  }));
})();
