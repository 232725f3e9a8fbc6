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
// Work done a slice at a time between frames, where the browser is idle
// (`whenIdle()`, in the frames): a generator that yields between slices of
// about SLICE cities. finish() does what is left at once, for a caller
// that needs it now.
const SLICE = 128;
const finish = (work) => {
  while (!work.next().done) {
    // the rest of the slices
  }
};
// Calls slice(from, to) over the cities a slice at a time, yielding
// between slices: the loops are functions of their own, which the engine
// compiles quickly, where a loop in a generator compiles slowly, with the
// generator round it.
function* sliced(slice) {
  for (let i = 0; i < n; i += SLICE) {
    slice(i, Math.min(n, i + SLICE));
    yield;
  }
}

// The grid of what each city draws in map units (its point, its label or
// the box of its name beside the point, where its label was in the other
// result), for finding what reaches into a piece of the map and what is
// under the pointer: the cities of each of CELLS x CELLS cells, cell c's
// at items[start[c]] up to items[start[c + 1]]. Made between the first
// frames, which show the whole map and need none, in slices.
let reachGrid = null, reachWork = null, leastFont = 0;
function* reaching() {
  // Each city's extent, [x1, x2) x [y1, y2) at 4 i, and its cells; and on
  // the way the least font size of a placed label.
  const extent = new Int32Array(4 * n), hasOther = other.length > 0;
  let least = Infinity;
  yield* sliced((from, to) => {
    for (let i = from; i < to; ++i) {
      let x1 = point[2 * i], y1 = point[2 * i + 1], x2 = x1 + 1, y2 = y1 + 1;
      const code = positionOf(i), w = size[2 * i], h = size[2 * i + 1];
      if (code !== 0 && w > 0 && h > 0) least = Math.min(least, font[i]);
      for (let pass = 0; pass < 2; ++pass) {
        const c = pass === 0 ? code : hasOther ? other[i] : 0;
        if (c === 0 || w <= 0 || h <= 0) continue;
        const x = corner[8 * i + 2 * c - 2], y = corner[8 * i + 2 * c - 1];
        x1 = Math.min(x1, x);
        y1 = Math.min(y1, y);
        x2 = Math.max(x2, x + w);
        y2 = Math.max(y2, y + h);
      }
      if (code === 0 && beside[4 * i + 2] > beside[4 * i]) {
        x1 = Math.min(x1, beside[4 * i]);
        y1 = Math.min(y1, beside[4 * i + 1]);
        x2 = Math.max(x2, beside[4 * i + 2]);
        y2 = Math.max(y2, beside[4 * i + 3]);
      }
      extent[4 * i] = cellOf(x1);
      extent[4 * i + 1] = cellOf(y1);
      extent[4 * i + 2] = cellOf(x2 - 1);
      extent[4 * i + 3] = cellOf(y2 - 1);
    }
  });
  // Counted, then filled, cell by cell.
  const start = new Int32Array(CELLS * CELLS + 1);
  yield* sliced((from, to) => {
    for (let e = 4 * from; e < 4 * to; e += 4) {
      for (let cx = extent[e]; cx <= extent[e + 2]; ++cx) {
        for (let cy = extent[e + 1]; cy <= extent[e + 3]; ++cy) ++start[cx * CELLS + cy + 1];
      }
    }
  });
  for (let c = 0; c < CELLS * CELLS; ++c) start[c + 1] += start[c];
  const items = new Int32Array(start[CELLS * CELLS]), fill = start.slice();
  yield* sliced((from, to) => {
    for (let i = from; i < to; ++i) {
      const e = 4 * i;
      for (let cx = extent[e]; cx <= extent[e + 2]; ++cx) {
        for (let cy = extent[e + 1]; cy <= extent[e + 3]; ++cy) items[fill[cx * CELLS + cy]++] = i;
      }
    }
  });
  reachGrid = {start, items};
  leastFont = least;
}
const reachWorkNow = () => (reachWork = reachWork || reaching());
const reach = () => {
  if (!reachGrid) finish(reachWorkNow());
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

// A name is drawn at its own size, in its label or beside an unplaced
// label's point, where that is at least READABLE pixels high: smaller, the
// page's monospace runs its letters together.
const READABLE = 8;
const nameDrawn = (i, s) => font[i] * s >= READABLE;

// Where a placed label's own name is smaller than that, as on a map of a
// country at Fit, the names of the labels first in drawing order (the
// heaviest first where weights are given) are drawn LEGIBLE pixels high
// over the middle of their labels, each where it covers no name drawn
// before it: the names a reader finds the way by. 10 pixels: about the
// least size at which the monospace's letters (an x-height of 5 pixels at one
// device pixel a CSS pixel) read at a glance, not only on a close look,
// and so above READABLE, which the names in their labels grow to as the
// reader zooms in and then take over.
const LEGIBLE = 10;
// A chosen name's box: as wide as its characters at 0.6 em and LEGIBLE
// high, with HALO pixels round it, the pixels a city's name takes at
// LEGIBLE on its plate of white.
const HALO = 1.5;
// Each name's width at LEGIBLE, worked out when first needed.
const legibleWidths = new Float32Array(n).fill(-1);
const legibleWidth = (i) => {
  if (legibleWidths[i] < 0) {
    // Characters, not UTF-16 units: a character outside the first plane
    // is two units, the second of them a low surrogate.
    const name = names[i];
    let characters = 0;
    for (let k = 0; k < name.length; ++k) {
      const unit = name.charCodeAt(k);
      if (unit < 0xdc00 || unit > 0xdfff) ++characters;
    }
    legibleWidths[i] = 0.6 * LEGIBLE * characters + 2 * HALO;
  }
  return legibleWidths[i];
};
const LEGIBLE_HIGH = 1.2 * LEGIBLE + 2 * HALO;
// The middle of placed city i's label, in map units, at 2 i.
const labelMiddle = (i) => {
  const k = 8 * i + 2 * (positionOf(i) - 1);
  return [corner[k] + size[2 * i] / 2, corner[k + 1] + size[2 * i + 1] / 2];
};

// Which names are chosen depends on the scale only by its level, a
// LEVELS-th of an octave, and is worked out once a level, not once a
// frame: chosen at the level's least scale, in boxes as large in map units
// as they are there, the names overlap nowhere in the level, where their
// boxes, about the same middles, are smaller; the labels whose own names
// are drawn somewhere in the level are kept clear. The names beside the
// points come after them: one whose box meets a chosen name's is not
// drawn at that level (`crowded`).
const LEVELS = 4;
const levelOf = (s) => Math.floor(Math.log2(s) * LEVELS);
const legibleAt = new Map();  // level -> {cities: chosen, in drawing order, crowded}
const choosingAt = new Map();  // level -> the work choosing them, begun and not done
// The least scale of a level, a little below it against rounding at its
// edge.
const lowestAt = (level) => 2 ** (level / LEVELS) / 1.001;
// Whether the level's least scale draws the least font size of a placed
// label (`leastFont`, found as the grid of what reaches where is made)
// READABLE: then every placed label's own name is drawn there, none is
// chosen, and choosing takes no time. False while that is not known.
const nothingToChoose = (level) => leastFont * lowestAt(level) >= READABLE;
const forgetNames = () => {
  legibleAt.clear();
  choosingAt.clear();
};
function* choosing(level) {
  if (nothingToChoose(level)) {
    legibleAt.set(level, NO_NAMES);
    choosingAt.delete(level);
    return;
  }
  // A little beyond the level's ends, against rounding at its edges.
  const low = lowestAt(level), high = 2 ** ((level + 1) / LEVELS) * 1.001;
  const placed = (i) => positionOf(i) !== 0 && size[2 * i] > 0 && size[2 * i + 1] > 0 && shown(i);
  // The boxes chosen, in a grid over the map and 50 units round it of
  // cells at least a box high and at most 256 across (a grid made for
  // each level), each cell the list (`head`, `next`) of the boxes that
  // reach into it.
  const across = Math.max(1, Math.min(256, Math.floor(1100 * low / LEGIBLE_HIGH)));
  const cell = 1100 / across;
  const cellAt = (v) => Math.min(across - 1, Math.max(0, Math.floor((v + 50) / cell)));
  const head = new Int32Array(across * across).fill(-1), next = [], boxOf = [];
  const x1s = [], y1s = [], x2s = [], y2s = [], cities = [];
  const meetsChosen = (x1, y1, x2, y2) => {
    for (let cx = cellAt(x1); cx <= cellAt(x2); ++cx) {
      for (let cy = cellAt(y1); cy <= cellAt(y2); ++cy) {
        for (let e = head[cx * across + cy]; e >= 0; e = next[e]) {
          const b = boxOf[e];
          if (x1 < x2s[b] && x1s[b] < x2 && y1 < y2s[b] && y1s[b] < y2) return true;
        }
      }
    }
    return false;
  };
  // Whether the box meets the label of a city other than i whose own name
  // is drawn somewhere in the level.
  let sized = false;
  for (let i = 0; i < n && !sized; ++i) sized = placed(i) && font[i] * high >= READABLE;
  const meetsSized = (i, x1, y1, x2, y2) => {
    if (!sized) return false;
    const grid = reach();
    for (let cx = cellOf(x1); cx <= cellOf(x2); ++cx) {
      for (let cy = cellOf(y1); cy <= cellOf(y2); ++cy) {
        const c = cx * CELLS + cy;
        for (let k = grid.start[c]; k < grid.start[c + 1]; ++k) {
          const j = grid.items[k];
          if (j === i || !placed(j) || font[j] * high < READABLE) continue;
          const at = 8 * j + 2 * (positionOf(j) - 1), lx = corner[at], ly = corner[at + 1];
          if (x1 < lx + size[2 * j] && lx < x2 && y1 < ly + size[2 * j + 1] && ly < y2) return true;
        }
      }
    }
    return false;
  };
  const halfHigh = LEGIBLE_HIGH / 2 / low;
  yield* sliced((from, to) => {
    for (let k = from; k < to; ++k) {
      const i = order[k];
      if (!placed(i) || font[i] * low >= READABLE) continue;
      const [mx, my] = labelMiddle(i), halfWide = legibleWidth(i) / 2 / low;
      const x1 = mx - halfWide, x2 = mx + halfWide, y1 = my - halfHigh, y2 = my + halfHigh;
      if (meetsChosen(x1, y1, x2, y2) || meetsSized(i, x1, y1, x2, y2)) continue;
      const b = cities.length;
      cities.push(i);
      x1s.push(x1);
      y1s.push(y1);
      x2s.push(x2);
      y2s.push(y2);
      for (let cx = cellAt(x1); cx <= cellAt(x2); ++cx) {
        for (let cy = cellAt(y1); cy <= cellAt(y2); ++cy) {
          next.push(head[cx * across + cy]);
          boxOf.push(b);
          head[cx * across + cy] = next.length - 1;
        }
      }
    }
  });
  const crowded = new Uint8Array(cities.length > 0 ? n : 0);
  if (cities.length > 0) {
    yield* sliced((from, to) => {
      for (let i = from; i < to; ++i) {
        if (positionOf(i) === 0 && beside[4 * i + 2] > beside[4 * i] &&
            meetsChosen(beside[4 * i], beside[4 * i + 1], beside[4 * i + 2], beside[4 * i + 3]))
          crowded[i] = 1;
      }
    });
  }
  if (legibleAt.size >= 40) legibleAt.delete(legibleAt.keys().next().value);
  legibleAt.set(level, {cities: Int32Array.from(cities), crowded});
  choosingAt.delete(level);
}
// The work choosing the names of `level`, begun if it was not.
const choosingNow = (level) => {
  if (!choosingAt.has(level)) choosingAt.set(level, choosing(level));
  return choosingAt.get(level);
};
// The names chosen at `s`'s level, worked out now if they were not.
const legibleFor = (s) => {
  const level = levelOf(s);
  if (!legibleAt.has(level)) finish(choosingNow(level));
  return legibleAt.get(level);
};
// Whether what a piece of the map at `s` needs is there: the grid of what
// reaches where and the names chosen at its level.
const readyAt = (s) => reachGrid !== null && legibleAt.has(levelOf(s));
// Whether unplaced city i's name is drawn beside its point at `s`, given
// the names chosen at its level. A chosen name is drawn at LEGIBLE where
// its own is not drawn (!nameDrawn()).
const besideDrawn = (chosen, i, s) =>
  beside[4 * i + 2] > beside[4 * i] && nameDrawn(i, s) && chosen.crowded[i] !== 1;
// The box of a chosen name at `s`, in map units.
const legibleBox = (i, s) => {
  const [mx, my] = labelMiddle(i), halfWide = legibleWidth(i) / 2 / s;
  const halfHigh = LEGIBLE_HIGH / 2 / s;
  return [mx - halfWide, my - halfHigh, mx + halfWide, my + halfHigh];
};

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
// names, the points, the names chosen where the labels' own are too
// small to read, the names beside the rings (each in a box that covers no
// placed label and no chosen name), and the comparison's marks. Names
// smaller than READABLE pixels are left out.
// `chosen` is the names chosen at s's level (legibleFor()), or none.
// Each layer is a function of its own, given the piece being painted
// (`p`): V8 compiles a function whole, and again whole when it reaches
// code it had no feedback for, which in one function of all the layers
// took up to 80 ms of its compiler's thread on the browser's core.
const NO_NAMES = {cities: new Int32Array(0), crowded: new Uint8Array(0)};
const paint = (g, s, gx, gy, x0, y0, x1, y1, chosen = legibleFor(s)) => {
  g.fillStyle = '#ffffff';
  g.fillRect(gx + x0 * s, gy + y0 * s, (x1 - x0) * s, (y1 - y0) * s);
  // Rings and dots reach this far beyond their points, in units.
  const margin = (ringRadius(s) + 3) / s;
  const cities = citiesIn(x0 - margin, y0 - margin, x1 + margin, y1 + margin);
  const p = {g, s, gx, gy, x0, y0, x1, y1, cities, chosen, stamps: stampsFor(s), font: ''};
  paintGrid(p);
  // An unplaced label's ring goes under the placed labels, and its dot
  // with it: no placed label covers another city's point.
  paintRings(p);
  paintLabels(p);
  paintNames(p);
  paintDots(p);
  paintChosen(p);
  paintBeside(p);
  if (data.compare !== '') paintChanges(p);
};
// The font of `px` pixels, set only where it changes.
const setFont = (p, px) => {
  const f = px.toFixed(1) + 'px monospace';
  if (f !== p.font) p.g.font = p.font = f;
};
// The window box of the map rectangle r.
const boxIn = (p, r) =>
  [p.gx + r[0] * p.s, p.gy + r[1] * p.s, (r[2] - r[0]) * p.s, (r[3] - r[1]) * p.s];
const paintGrid = ({g, s, gx, gy}) => {
  g.lineWidth = 1;
  g.strokeStyle = '#dddddd';
  g.beginPath();
  for (let v = 100; v < 1000; v += 100) {
    g.moveTo(gx + v * s, gy);
    g.lineTo(gx + v * s, gy + 1000 * s);
    g.moveTo(gx, gy + v * s);
    g.lineTo(gx + 1000 * s, gy + v * s);
  }
  g.stroke();
  g.strokeStyle = '#000000';
  g.lineWidth = 2;
  g.strokeRect(gx, gy, 1000 * s, 1000 * s);
};
const paintRings = ({g, s, gx, gy, cities, stamps}) => {
  for (const i of cities) {
    if (positionOf(i) === 0 && onMap(i)) {
      stamps.ring(g, gx + (point[2 * i] + 0.5) * s, gy + (point[2 * i + 1] + 0.5) * s);
    }
  }
};
const paintLabels = ({g, s, gx, gy, cities}) => {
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
};
const paintNames = (p) => {
  const {g, s, gx, gy, cities} = p;
  g.textAlign = 'center';
  g.textBaseline = 'alphabetic';
  g.fillStyle = '#000000';
  for (const i of cities) {
    if (positionOf(i) === 0 || !nameDrawn(i, s)) continue;
    const r = rectOf(i, positionOf(i)), px = font[i] * s;
    setFont(p, px);
    // The baseline puts the middle of the em box, 0.26 em above it in
    // common fonts, at the middle of the label.
    g.fillText(names[i], gx + (r[0] + r[2]) / 2 * s, gy + (r[1] + r[3]) / 2 * s + 0.26 * px,
               (r[2] - r[0]) * s);
  }
};
const paintDots = ({g, s, gx, gy, cities, stamps}) => {
  for (const i of cities) {
    if (positionOf(i) !== 0 && onMap(i)) {
      stamps.dot(g, gx + (point[2 * i] + 0.5) * s, gy + (point[2 * i + 1] + 0.5) * s);
    }
  }
};
// The names chosen where the labels' own are too small, over the labels
// and points, each on a plate of white, as the names beside the points
// are (a halo stroked round the letters would draw the text twice).
const paintChosen = (p) => {
  const {g, s, gx, gy, x0, y0, x1, y1, chosen} = p;
  if (chosen.cities.length === 0) return;
  setFont(p, LEGIBLE);
  for (const i of chosen.cities) {
    if (nameDrawn(i, s)) continue;
    const r = legibleBox(i, s);
    if (r[2] <= x0 || r[0] >= x1 || r[3] <= y0 || r[1] >= y1) continue;
    g.fillStyle = 'rgba(255, 255, 255, 0.8)';
    g.fillRect(...boxIn(p, r));
    g.fillStyle = '#000000';
    g.fillText(names[i], gx + (r[0] + r[2]) / 2 * s, gy + (r[1] + r[3]) / 2 * s + 0.26 * LEGIBLE,
               legibleWidth(i) - 2 * HALO);
  }
};
const paintBeside = (p) => {
  const {g, s, gx, gy, cities, chosen} = p;
  g.textAlign = 'left';
  for (const i of cities) {
    if (positionOf(i) !== 0 || !besideDrawn(chosen, i, s)) continue;
    const r = besideOf(i);
    const px = font[i] * s;
    setFont(p, px);
    g.fillStyle = 'rgba(255, 255, 255, 0.8)';
    g.fillRect(...boxIn(p, r));
    g.fillStyle = data.hide ? '#777777' : '#cc0000';
    g.fillText(names[i], gx + r[0] * s, gy + (point[2 * i + 1] + 0.5) * s + 0.35 * px,
               (r[2] - r[0]) * s);
  }
};
// The comparison: each changed label outlined in its colour, where it
// was drawn dashed.
const paintChanges = (p) => {
  const {g, cities} = p;
  g.lineWidth = 2.5;
  for (const i of cities) {
    const kind = changeOf(i);
    if (kind === SAME) continue;
    g.strokeStyle = changeColours[kind];
    if (other[i]) {
      g.setLineDash([4, 3]);
      g.strokeRect(...boxIn(p, rectOf(i, other[i])));
      g.setLineDash([]);
    }
    if (positionOf(i)) g.strokeRect(...boxIn(p, rectOf(i, positionOf(i))));
  }
};
