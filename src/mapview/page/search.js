// Search: names and numbers matched against the query, the matches in
// order, and the find box that steps through them.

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
