// Opens each page given in headless Chromium and prints, per page and for
// each of two ways of opening it, the ranges over RUNS runs of:
//
// - the time from the start of loading to the first frame drawn and to it
//   being on the screen;
// - pointing at cities: the median and the slowest time from the pointer
//   event to the frame that shows the answer on the screen, as the
//   browser's own trace measures it (EventLatency: from the event's
//   creation to the frame's presentation), so that nothing of the driver's
//   round trips is counted;
// - once the browser has settled, at device pixel ratios 1 and 2: zooming,
//   60 wheel steps over the middle of the window, one at each animation
//   frame (30 in, 30 out, each by a tenth), dispatched by the page's own
//   animation frames: the mean time a frame from the first step to the
//   frame after the last, and the slowest frame.
//
// Chromium and everything it starts run on core CPU, and this driver
// elsewhere, wherever it was started: its own work (the protocol's
// messages, the trace it receives) is not the page's. Each run starts a
// fresh browser. "As the browser starts" opens the page at once, as a
// double click on the file does when no browser runs: the browser's own
// start (it loads the page of its address bar's popup in a renderer of its
// own) then shares the core with the page for a few seconds. "Once it has
// settled" waits first until the core is idle, as in a browser that was
// already open.
//
// With MAPS_TRACE=DIR each zoom is traced (Chromium's trace of every
// process, bench/page_trace.mjs), and the trace of a zoom whose slowest
// frame took more than SLOW ms is kept in DIR, its slowest frame told
// thread by thread. Tracing costs the core time of its own, so the
// figures are measured without it.
//
//   node bench/page_measure.mjs CPU RUNS PAGE.html...
import {chmodSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync} from 'node:fs';
import {tmpdir} from 'node:os';
import {basename, dirname, join} from 'node:path';
import {pathToFileURL} from 'node:url';
import {findBrowser, launch, missing} from '../tests/browser/browser.mjs';
import {describeFrame, saveTrace, startTrace} from './page_trace.mjs';

const [cpu, runs, ...pages] = process.argv.slice(2);
const traces = process.env.MAPS_TRACE || '';
const SLOW = 20;
if (traces) mkdirSync(traces, {recursive: true});
let traced = 0;
const POINTINGS = 40;  // cities; each is pointed at from a little way off, two moves
const median = (v) => [...v].sort((a, b) => a - b)[Math.floor((v.length - 1) / 2)];
const range = (v, digits) => {
  const s = [...v].sort((a, b) => a - b);
  return s[0].toFixed(digits) + '-' + s[s.length - 1].toFixed(digits);
};

// The idle and the total jiffies of core CPU, from /proc/stat.
const ticks = () => {
  const line = readFileSync('/proc/stat', 'utf8').split('\n').find((l) => l.startsWith('cpu' + cpu + ' '));
  const v = line.trim().split(/\s+/).slice(1).map(Number);
  return [v[3] + v[4], v.reduce((a, b) => a + b, 0)];
};
// Resolves, to the ms since `start`, once core CPU was at least 95% idle
// over half a second.
const settled = async (start) => {
  for (;;) {
    const [idle0, total0] = ticks();
    await new Promise((r) => setTimeout(r, 500));
    const [idle1, total1] = ticks();
    if (total1 > total0 && (idle1 - idle0) / (total1 - total0) >= 0.95) return Date.now() - start;
    if (Date.now() - start > 30000) throw new Error('core ' + cpu + ' never became idle within 30 s');
  }
};

// A program that starts Chromium on core CPU, so that all it starts runs
// there too.
const chromium = findBrowser('chromium');
if (!chromium) throw new Error(missing('chromium'));
const wrapperDir = mkdtempSync(join(tmpdir(), 'maps-bench-'));
const onCore = join(wrapperDir, 'chromium-on-core');
writeFileSync(onCore, `#!/bin/sh\nexec taskset -c ${cpu} '${chromium}' "$@"\n`);
chmodSync(onCore, 0o755);

// The durations in ms of the mouse moves' EventLatency spans in a trace.
const moveLatencies = (events) => {
  const begun = new Map(), out = [];
  const spans = events.filter((e) => e.name === 'EventLatency' && (e.ph === 'b' || e.ph === 'e'));
  for (const e of spans.sort((a, b) => a.ts - b.ts)) {
    const key = e.id ?? JSON.stringify(e.id2);
    if (e.ph === 'b') {
      begun.set(key, e);
    } else if (begun.has(key)) {
      const b = begun.get(key);
      begun.delete(key);
      if (b.args?.event_latency?.event_type === 'MOUSE_MOVED_EVENT') out.push((e.ts - b.ts) / 1000);
    }
  }
  return out;
};

// Zooms the page 60 wheel steps, one at each animation frame, and resolves
// to [mean frame ms, slowest frame ms, the animation frames' times] from
// the first step to the frame after the last. With `mark`, the first
// is marked, which matches the page's clock to the trace's.
const STEPS = 60;
const wheelFrames = (page, mark) => page.evaluate(([steps, mark]) => new Promise((resolve) => {
  const marks = document.getElementById('marks');
  const times = [];
  const step = (now) => {
    if (mark && times.length === 0) performance.mark('zoom');
    times.push(now);
    if (times.length <= steps) {
      const x = innerWidth / 2, y = innerHeight / 2;
      const deltaY = times.length <= steps / 2 ? -50 : 50;
      const wheel = {deltaY, clientX: x, clientY: y, cancelable: true};
      marks.dispatchEvent(new WheelEvent('wheel', wheel));
      requestAnimationFrame(step);
    } else {
      const frames = times.slice(1).map((t, k) => t - times[k]);
      resolve([(times[times.length - 1] - times[0]) / steps, Math.max(...frames), times]);
    }
  };
  requestAnimationFrame(step);
}), [STEPS, mark]);

// Zooms as wheelFrames() does, tracing it; keeps the trace of a zoom
// whose slowest frame took more than SLOW ms, and prints what happened
// from the animation frame before the slowest frame began to its end.
const tracedWheel = async (cdp, page, file, ratio) => {
  const trace = await startTrace(cdp);
  const wheel = await wheelFrames(page, true);
  const events = await trace.stop();
  if (wheel[1] > SLOW) {
    const name = basename(dirname(file)) + '-ratio' + ratio + '-' + ++traced + '.json';
    const path = join(traces, name);
    saveTrace(path, events);
    const times = wheel[2], k = times.findIndex((t, j) => times[j + 1] - t === wheel[1]);
    console.log('  a zoom at ratio ' + ratio + ': frame ' + (k + 1) + ' of ' + STEPS + ' took ' +
                wheel[1].toFixed(1) + ' ms; ' + path + ', from frame ' + k + ' on:');
    const lines = describeFrame(events, times[Math.max(0, k - 1)], times[k + 1]);
    for (const line of lines) console.log('    ' + line);
  }
  return wheel;
};

const measure = async (file, wait, ratio = 1) => {
  const start = Date.now();
  const browser = await launch('chromium', onCore, true, ratio);
  try {
    const page = browser.context.pages()[0] || (await browser.context.newPage());
    const errors = [];
    page.on('pageerror', (e) => errors.push(e.message));
    const idle = wait ? await settled(start) : 0;
    // Traced, the page marks its frames' parts for the trace.
    if (traces) await page.addInitScript(() => { window.mapviewSpans = true; });
    await page.goto(pathToFileURL(file).href);
    await page.waitForFunction(() => window.mapview && window.mapview.firstShown > 0, null,
                               {timeout: 60000});
    const [drawn, shown] =
        await page.evaluate(() => [window.mapview.firstDrawn, window.mapview.firstShown]);

    const cdp = await browser.context.newCDPSession(page);
    // The wheel, once the browser has settled and before any pointing.
    const tracedZoom = wait && traces ? await tracedWheel(cdp, page, file, ratio) : null;
    const events = [];
    cdp.on('Tracing.dataCollected', (d) => events.push(...d.value));
    const complete = new Promise((r) => cdp.once('Tracing.tracingComplete', r));
    await cdp.send('Tracing.start', {
      traceConfig: {includedCategories: ['input'], excludedCategories: ['*']},
      transferMode: 'ReportEvents',
    });
    const wheel = tracedZoom || (wait ? await wheelFrames(page, false) : null);
    await page.evaluate(() => document.getElementById('fit').click());
    await page.evaluate(() => new Promise((r) => setTimeout(r, 500)));
    // Cities spread over the input, each pointed at from a little way off.
    const n = await page.evaluate(() => window.mapview.count);
    for (let k = 0; k < POINTINGS; ++k) {
      const i = Math.floor((k + 0.5) * n / POINTINGS);
      const [x, y] = await page.evaluate((i) => window.mapview.screenOf(i, 'point'), i);
      await page.mouse.move(x + 40, y + 40);
      await page.mouse.move(x, y);
      await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => r())));
    }
    // The last frame reaches the screen after the last animation frame began.
    await page.evaluate(() => new Promise((r) => setTimeout(r, 100)));
    await cdp.send('Tracing.end');
    await complete;
    const pointing = moveLatencies(events);
    if (errors.length > 0) throw new Error(file + ': ' + errors[0]);
    if (pointing.length !== 2 * POINTINGS) {
      throw new Error(file + ': the trace holds ' + pointing.length + ' of the ' +
                      2 * POINTINGS + ' pointer moves');
    }
    return {idle, drawn, shown, pointing, wheel};
  } finally {
    await browser.close();
  }
};

try {
  for (const file of pages) {
    console.log(file);
    for (const [how, wait] of [['as the browser starts', false], ['once it has settled', true]]) {
      const got = [];
      for (let run = 0; run < Number(runs); ++run) got.push(await measure(file, wait));
      const after = wait ? ' (' + range(got.map((g) => g.idle), 0) + ' ms after the start)' : '';
      console.log('  opened ' + how + after + ':');
      console.log('    first frame drawn ' + range(got.map((g) => g.drawn), 0) +
                  ' ms, on the screen ' + range(got.map((g) => g.shown), 0) + ' ms');
      console.log('    pointing, event to frame on the screen: median ' +
                  range(got.map((g) => median(g.pointing)), 1) + ' ms, slowest ' +
                  range(got.map((g) => Math.max(...g.pointing)), 1) + ' ms');
      if (wait) {
        for (const ratio of [1, 2]) {
          const wheel = ratio === 1 ? got.map((g) => g.wheel) : [];
          for (let run = 0; ratio === 2 && run < Number(runs); ++run) {
            wheel.push((await measure(file, true, 2)).wheel);
          }
          console.log('    ' + STEPS + ' wheel steps at device pixel ratio ' + ratio +
                      ': a frame ' + range(wheel.map((w) => w[0]), 1) + ' ms on average, slowest ' +
                      range(wheel.map((w) => w[1]), 1) + ' ms');
        }
      }
    }
  }
} finally {
  rmSync(wrapperDir, {recursive: true, force: true});
}
