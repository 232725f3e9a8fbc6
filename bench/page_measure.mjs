// Opens each page given in a fresh headless Chromium, RUNS times, and
// prints per page the ranges over the runs of: the time from the start of
// loading to the first frame drawn and to it being on the screen, and of
// pointing at cities: the median and the slowest time from the pointer
// event to the panel filled, and from sending the move to the frame that
// shows it (this one includes the driver's round trip to the browser).
//
//   node bench/page_measure.mjs RUNS PAGE.html...
import {pathToFileURL} from 'node:url';
import {launch} from '../tests/browser/browser.mjs';

const [runs, ...pages] = process.argv.slice(2);
const POINTINGS = 40;
const median = (v) => [...v].sort((a, b) => a - b)[Math.floor((v.length - 1) / 2)];
const range = (v) => {
  const s = [...v].sort((a, b) => a - b);
  return s[0].toFixed(0) + '-' + s[s.length - 1].toFixed(0);
};
const rangeFine = (v) => {
  const s = [...v].sort((a, b) => a - b);
  return s[0].toFixed(1) + '-' + s[s.length - 1].toFixed(1);
};

for (const file of pages) {
  const drawn = [], shown = [], answerMedian = [], answerMax = [], roundMedian = [], roundMax = [];
  for (let run = 0; run < Number(runs); ++run) {
    const browser = await launch();
    try {
      const page = browser.context.pages()[0] || (await browser.context.newPage());
      const errors = [];
      page.on('pageerror', (e) => errors.push(e.message));
      await page.goto(pathToFileURL(file).href);
      await page.waitForFunction(() => window.mapview && window.mapview.firstShown > 0, null,
                                 {timeout: 60000});
      const first = await page.evaluate(() => [window.mapview.firstDrawn, window.mapview.firstShown]);
      drawn.push(first[0]);
      shown.push(first[1]);
      // Cities spread over the input, each pointed at from a little way off.
      const n = await page.evaluate(() => window.mapview.count);
      const rounds = [];
      for (let k = 0; k < POINTINGS; ++k) {
        const i = Math.floor((k + 0.5) * n / POINTINGS);
        const [x, y] = await page.evaluate((i) => window.mapview.screenOf(i, 'point'), i);
        await page.mouse.move(x + 40, y + 40);
        const t0 = performance.now();
        await page.mouse.move(x, y);
        await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => r())));
        rounds.push(performance.now() - t0);
      }
      const answered = await page.evaluate(() => window.mapview.answered);
      if (errors.length > 0 || answered.length === 0) {
        throw new Error(file + ': ' + (errors[0] || 'pointing answered nothing'));
      }
      answerMedian.push(median(answered));
      answerMax.push(Math.max(...answered));
      roundMedian.push(median(rounds));
      roundMax.push(Math.max(...rounds));
    } finally {
      await browser.close();
    }
  }
  console.log(file);
  console.log('  first frame drawn       ' + range(drawn) + ' ms, on the screen ' + range(shown) + ' ms');
  console.log('  pointing, event to panel  median ' + rangeFine(answerMedian) + ' ms, slowest ' +
              rangeFine(answerMax) + ' ms');
  console.log('  pointing, move to frame   median ' + rangeFine(roundMedian) + ' ms, slowest ' +
              rangeFine(roundMax) + ' ms');
}
