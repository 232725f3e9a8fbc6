// The panel: the city under the pointer (pick), what the panel says of
// the city selected, and centring a city in the view.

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
