// What is drawn, layer on layer: the drawing order, the grid of what each
// city reaches into, the cities in a piece of the map, the stamps of dots
// and rings, and paint(), which draws a piece of the map: the grid, the
// rings, the labels and their names, the points, the names beside the
// points and the comparison's marks.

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
