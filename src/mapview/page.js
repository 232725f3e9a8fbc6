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
  const changeColours = ['', '#1a9850', '#e08214', '#8e44ad'];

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

  // Picking: a grid of cells over the map, each listing the cities whose
  // point lies in it and, apart, the placed labels that reach into it.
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
  const points = buildGrid((add) => {
    for (let i = 0; i < n; ++i) {
      if (onMap(i)) add(cellOf(point[2 * i]) * CELLS + cellOf(point[2 * i + 1]), i);
    }
  });
  const labels = buildGrid((add) => {
    for (let i = 0; i < n; ++i) {
      const code = positionOf(i);
      if (code === 0) continue;
      const r = rectOf(i, code);
      for (let cx = cellOf(r[0]); cx <= cellOf(r[2] - 1); ++cx) {
        for (let cy = cellOf(r[1]); cy <= cellOf(r[3] - 1); ++cy) add(cx * CELLS + cy, i);
      }
    }
  });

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
  let paper, ctx;  // the canvas off the screen, made to the window's size by resize()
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
  if (data.compare !== '') {
    document.getElementById('compare').textContent = data.compare;
    document.getElementById('changes').hidden = false;
  }

  // The view: a map unit is `scale` pixels, and the map's origin is at
  // (ox, oy) in the window.
  let width = 0, height = 0, scale = 1, ox = 0, oy = 0;
  let selected = -1;
  const shown = (i) => (!onlyUnplaced.checked || positionOf(i) === 0) &&
                       (!onlyChanges.checked || changeOf(i) !== SAME);

  const fit = () => {
    const top = bar.offsetHeight, pad = 16;
    scale = Math.max(0.01, Math.min((width - 2 * pad) / 1000, (height - top - 2 * pad) / 1000));
    ox = (width - 1000 * scale) / 2;
    oy = top + (height - top - 1000 * scale) / 2;
  };
  const resize = () => {
    const ratio = window.devicePixelRatio || 1;
    width = window.innerWidth;
    height = window.innerHeight;
    paper = new OffscreenCanvas(Math.round(width * ratio), Math.round(height * ratio));
    ctx = paper.getContext('2d');
    ctx.setTransform(ratio, 0, 0, ratio, 0, 0);
  };
  // Zooms by `factor` keeping the map point under (sx, sy) in place.
  const zoom = (factor, sx = width / 2, sy = height / 2) => {
    const next = Math.min(400, Math.max(0.01, scale * factor));
    ox = sx - (sx - ox) * next / scale;
    oy = sy - (sy - oy) * next / scale;
    scale = next;
    redraw();
  };
  const pan = (dx, dy) => {
    ox += dx;
    oy += dy;
    redraw();
  };
  const toScreen = (x, y) => [ox + x * scale, oy + y * scale];
  // In pixels: a city's dot, and the ring round an unplaced label's city.
  const dotRadius = () => Math.min(4, Math.max(1, 2.5 * scale));
  const ringRadius = () => Math.min(14, Math.max(3, 7 * scale));

  // What the last frame drew, for the tests and the benchmark.
  const drawn = {
    frames: 0, labels: 0, names: 0, dots: 0, rings: 0, gained: 0, lost: 0, moved: 0, ms: 0};

  // A circle of `radius` pixels painted once into a small canvas at the
  // screen's resolution; the function returned stamps it centred on a
  // window point. Thousands of stamps draw far faster than as many paths.
  const stamp = (radius, paint) => {
    const ratio = window.devicePixelRatio || 1, half = Math.ceil(radius + 2);
    const image = document.createElement('canvas');
    image.width = image.height = Math.ceil(2 * half * ratio);
    const g = image.getContext('2d');
    g.setTransform(ratio, 0, 0, ratio, 0, 0);
    g.beginPath();
    g.arc(half, half, radius, 0, 2 * Math.PI);
    paint(g);
    // At whole pixels and the image's own size a stamp is a plain copy.
    if (ratio === 1) return (sx, sy) => ctx.drawImage(image, Math.round(sx) - half, Math.round(sy) - half);
    return (sx, sy) => ctx.drawImage(image, sx - half, sy - half, 2 * half, 2 * half);
  };

  // More names than this in the window are too dense to read, and are left out.
  const MOST_NAMES = 6000;
  const draw = () => {
    const start = performance.now();
    ctx.fillStyle = '#ffffff';
    ctx.fillRect(0, 0, width, height);
    const x0 = -ox / scale, x1 = (width - ox) / scale, y0 = -oy / scale, y1 = (height - oy) / scale;
    const visible = (r) => r[2] > x0 && r[0] < x1 && r[3] > y0 && r[1] < y1;

    ctx.lineWidth = 1;
    ctx.strokeStyle = '#dddddd';
    ctx.beginPath();
    for (let v = 100; v < 1000; v += 100) {
      const [sx, sy] = toScreen(v, v);
      ctx.moveTo(sx, oy);
      ctx.lineTo(sx, oy + 1000 * scale);
      ctx.moveTo(ox, sy);
      ctx.lineTo(ox + 1000 * scale, sy);
    }
    ctx.stroke();
    ctx.strokeStyle = '#000000';
    ctx.lineWidth = 2;
    ctx.strokeRect(ox, oy, 1000 * scale, 1000 * scale);

    // Placed labels, their names, then the points and the unplaced rings.
    const texts = [];
    let labelCount = 0;
    ctx.beginPath();
    for (let i = 0; i < n; ++i) {
      const code = positionOf(i);
      if (code === 0 || !shown(i)) continue;
      const r = rectOf(i, code);
      if (!visible(r)) continue;
      ++labelCount;
      ctx.rect(ox + r[0] * scale, oy + r[1] * scale, (r[2] - r[0]) * scale, (r[3] - r[1]) * scale);
      if (font[i] * scale >= 4) texts.push(i);
    }
    ctx.fillStyle = '#e6eefc';
    ctx.fill();
    ctx.strokeStyle = '#3366cc';
    ctx.lineWidth = Math.min(1, Math.max(0.25, 0.5 * scale));
    ctx.stroke();

    const rings = [];
    const ring = ringRadius();
    const dotStamp = stamp(dotRadius(), (g) => {
      g.fillStyle = '#000000';
      g.fill();
    });
    // An unplaced label's city: its dot in a red ring, in one stamp. A city
    // left off the map blocks nothing and has no dot: a grey dashed ring.
    const ringStamp = stamp(ring, (g) => {
      g.strokeStyle = data.hide ? '#999999' : '#ff0000';
      g.lineWidth = data.hide ? 1.5 : 2;
      if (data.hide) g.setLineDash([3, 2]);
      g.stroke();
      if (data.hide) return;
      g.beginPath();
      g.arc(ring + 2, ring + 2, dotRadius(), 0, 2 * Math.PI);
      g.fillStyle = '#000000';
      g.fill();
    });
    let dotCount = 0;
    for (let i = 0; i < n; ++i) {
      if (!onMap(i) || !shown(i)) continue;
      const x = point[2 * i] + 0.5, y = point[2 * i + 1] + 0.5;
      if (x < x0 - 20 || x > x1 + 20 || y < y0 - 20 || y > y1 + 20) continue;
      ++dotCount;
      if (positionOf(i) === 0) {
        rings.push(i);
        ringStamp(...toScreen(x, y));
      } else {
        dotStamp(...toScreen(x, y));
      }
    }

    let nameCount = 0;
    if (texts.length + rings.length <= MOST_NAMES) {
      ctx.textAlign = 'center';
      ctx.textBaseline = 'alphabetic';
      ctx.fillStyle = '#000000';
      let current = '';
      const setFont = (px) => {
        const f = px.toFixed(1) + 'px monospace';
        if (f !== current) ctx.font = current = f;
      };
      for (const i of texts) {
        const r = rectOf(i, positionOf(i)), px = font[i] * scale;
        setFont(px);
        // The baseline puts the middle of the em box, 0.26 em above it in
        // common fonts, at the middle of the label.
        ctx.fillText(names[i], ox + (r[0] + r[2]) / 2 * scale,
                     oy + (r[1] + r[3]) / 2 * scale + 0.26 * px, (r[2] - r[0]) * scale);
        ++nameCount;
      }
      ctx.textAlign = 'left';
      ctx.fillStyle = data.hide ? '#777777' : '#cc0000';
      for (const i of rings) {
        const px = font[i] * scale;
        if (px < 4) continue;
        setFont(px);
        const [sx, sy] = toScreen(point[2 * i] + 0.5, point[2 * i + 1] + 0.5);
        ctx.fillText(names[i], sx + ring + 3, sy + 0.35 * px);
        ++nameCount;
      }
    }

    // The comparison: each changed label outlined in its colour, where it
    // was drawn dashed.
    const changes = [0, 0, 0, 0];
    if (data.compare !== '') {
      ctx.lineWidth = 2.5;
      for (let i = 0; i < n; ++i) {
        const kind = changeOf(i);
        if (kind === SAME || !shown(i)) continue;
        const now = positionOf(i) ? rectOf(i, positionOf(i)) : null;
        const was = other[i] ? rectOf(i, other[i]) : null;
        if (!(now && visible(now)) && !(was && visible(was))) continue;
        ++changes[kind];
        ctx.strokeStyle = changeColours[kind];
        if (was) {
          ctx.setLineDash([4, 3]);
          outline(was);
          ctx.setLineDash([]);
        }
        if (now) outline(now);
      }
    }

    screenMap.transferFromImageBitmap(paper.transferToImageBitmap());
    ++drawn.frames;
    drawn.labels = labelCount;
    drawn.names = nameCount;
    drawn.dots = dotCount;
    drawn.rings = rings.length;
    [drawn.gained, drawn.lost, drawn.moved] = changes.slice(1);
    drawn.ms = performance.now() - start;
  };
  const outline = (r) => {
    ctx.strokeRect(ox + r[0] * scale, oy + r[1] * scale, (r[2] - r[0]) * scale,
                   (r[3] - r[1]) * scale);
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
  const schedule = () => {
    requestAnimationFrame(() => {
      if (pendingMap) draw();
      if (pendingMarks) drawMarks();
      pendingMap = pendingMarks = false;
    });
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
    const x = (sx - ox) / scale, y = (sy - oy) / scale;
    const nearest = (reach) => {
      let best = -1, bestDistance = reach * reach;
      for (let cx = cellOf(x - reach); cx <= cellOf(x + reach); ++cx) {
        for (let cy = cellOf(y - reach); cy <= cellOf(y + reach); ++cy) {
          const cell = cx * CELLS + cy;
          for (let k = points.start[cell]; k < points.start[cell + 1]; ++k) {
            const i = points.items[k];
            if (!shown(i)) continue;
            const dx = point[2 * i] + 0.5 - x, dy = point[2 * i + 1] + 0.5 - y;
            const d = dx * dx + dy * dy;
            if (d <= bestDistance) [best, bestDistance] = [i, d];
          }
        }
      }
      return best;
    };
    const dot = nearest((dotRadius() + 3) / scale);
    if (dot >= 0) return dot;
    if (x >= 0 && x < 1000 && y >= 0 && y < 1000) {
      const cell = cellOf(x) * CELLS + cellOf(y);
      for (let k = labels.start[cell]; k < labels.start[cell + 1]; ++k) {
        const i = labels.items[k], r = rectOf(i, positionOf(i));
        if (shown(i) && x >= r[0] && x < r[2] && y >= r[1] && y < r[3]) return i;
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
  const search = () => {
    const query = find.value.trim();
    if (query !== lastQuery) {
      lastQuery = query;
      matches = [];
      match = -1;
      const number = /^#?([0-9]+)$/.exec(query);
      if (number) {
        const i = Number(number[1]) - 1;
        if (i >= 0 && i < n) matches.push(i);
      }
      if (query !== '') {
        const lower = query.toLowerCase();
        for (let i = 0; i < n; ++i) {
          if (names[i].toLowerCase().includes(lower) && !matches.includes(i)) matches.push(i);
        }
      }
      // Only what is drawn can be found.
      matches = matches.filter(shown);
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
    zoom(Math.exp(-e.deltaY * lines * 0.002), e.clientX, e.clientY);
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

  window.addEventListener('resize', () => {
    resize();
    fit();
    redraw();
  });

  // For the tests and the benchmark: what was drawn, where a map point is
  // in the window, and when the first frame was drawn and shown, in ms from
  // the start of the page's loading.
  window.mapview = {
    count: n,
    drawn,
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
  draw();
  window.mapview.firstDrawn = performance.now();
  // The frame after the first one has begun: the first is on the screen.
  requestAnimationFrame(() => requestAnimationFrame(() => {
    window.mapview.firstShown = performance.now();
  }));
})();
