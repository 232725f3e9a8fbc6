// The data block read into arrays: each city's point, label size, corners,
// font size, state, conflicts, boxes beside the point and weight, and the
// words that describe them; the rectangle of each position, and the grid
// of cells the drawing and the picking index the cities by.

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
// it (`reach()`, in the layers), for drawing a piece of the map and for
// picking.
const CELLS = 64, CELL = 1000 / CELLS;
const cellOf = (v) => Math.min(CELLS - 1, Math.max(0, Math.floor(v / CELL)));
