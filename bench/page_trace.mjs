// Chromium's trace of a zoom, for bench/page_measure.mjs: recorded over
// the protocol while the zoom runs, kept as a file that Perfetto or
// chrome://tracing opens, and told for one frame: what every thread of
// every process of the browser did from one animation frame to the next
// (its tasks, the page's script, garbage collection, V8 compiling, the
// commit, the compositors' drawing), each with the time the thread itself
// ran, the page's own spans (performance.measure()) and whether the
// compositor's frames under way were presented or dropped.
import {writeFileSync} from 'node:fs';

// Every task of every thread (toplevel), the renderer's own events, V8's
// (its compiler's too), the compositors', the input's and the page's
// marks and measures. Not memory-infra: enabled, it makes the browser
// dump its memory while it traces.
const CATEGORIES = [
  'toplevel', 'devtools.timeline', 'disabled-by-default-devtools.timeline',
  'disabled-by-default-devtools.timeline.frame', 'blink.user_timing', 'v8',
  'disabled-by-default-v8.compile', 'cc', 'viz', 'gpu', 'benchmark', 'input', 'blink',
  'renderer.scheduler',
];

// Starts tracing through the CDP session `cdp`; the promise of stop()
// resolves to the trace's events.
export async function startTrace(cdp) {
  await cdp.send('Tracing.start', {
    traceConfig: {includedCategories: CATEGORIES, excludedCategories: ['*']},
    transferMode: 'ReturnAsStream',
  });
  return {
    async stop() {
      const complete = new Promise((r) => cdp.once('Tracing.tracingComplete', r));
      await cdp.send('Tracing.end');
      const {stream} = await complete;
      let text = '';
      for (;;) {
        const chunk = await cdp.send('IO.read', {handle: stream, size: 1 << 20});
        text += chunk.base64Encoded ? Buffer.from(chunk.data, 'base64').toString() : chunk.data;
        if (chunk.eof) break;
      }
      await cdp.send('IO.close', {handle: stream});
      const parsed = JSON.parse(text);
      return Array.isArray(parsed) ? parsed : parsed.traceEvents;
    },
  };
}

export const saveTrace = (path, events) =>
  writeFileSync(path, JSON.stringify({traceEvents: events}));

// The spans of each thread ("pid tid" -> spans, in time order): complete
// events and begin/end pairs, each {name, ts, end, cpu, args}, in the
// trace's microseconds; cpu, where the trace gives it, is the time the
// thread itself ran, less than the span where other threads had the core.
const threadSpans = (events) => {
  const spans = new Map(), open = new Map();
  const add = (key, span) => {
    if (!spans.has(key)) spans.set(key, []);
    spans.get(key).push(span);
  };
  for (const e of events) {
    const key = e.pid + ' ' + e.tid;
    // Every task is told twice, under toplevel and devtools.timeline.
    if (e.name === 'RunTask' && !e.cat.includes('toplevel')) continue;
    if (e.ph === 'X') {
      add(key, {name: e.name, ts: e.ts, end: e.ts + (e.dur || 0), cpu: e.tdur, args: e.args});
    } else if (e.ph === 'B') {
      if (!open.has(key)) open.set(key, []);
      open.get(key).push(e);
    } else if (e.ph === 'E' && open.get(key)?.length > 0) {
      const b = open.get(key).pop();
      const cpu = b.tts !== undefined && e.tts !== undefined ? e.tts - b.tts : undefined;
      add(key, {name: b.name, ts: b.ts, end: e.ts, cpu, args: {...b.args, ...e.args}});
    }
  }
  return spans;
};

// The async spans ({b, end}): the page's measures, the compositor's frame
// reporters and the input's latencies.
const asyncSpans = (events) => {
  const open = new Map(), out = [];
  for (const e of events) {
    if (e.ph !== 'b' && e.ph !== 'e') continue;
    const key = e.cat + ' ' + e.name + ' ' + (e.id ?? e.id2?.local ?? e.id2?.global) + ' ' + e.pid;
    if (e.ph === 'b') {
      open.set(key, e);
    } else if (open.has(key)) {
      out.push({b: open.get(key), end: e.ts});
      open.delete(key);
    }
  }
  const wanted = ({b}) => b.cat.includes('blink.user_timing') || b.name === 'PipelineReporter' ||
                          b.name === 'EventLatency';
  return out.filter(wanted);
};

// What a span's arguments say: where its task was posted from, the script
// function it ran, an idle callback's time allotted, the heap a garbage
// collection left.
const detail = (s) => {
  const a = s.args || {}, d = a.data || {}, parts = [];
  if (s.cpu !== undefined) parts.push('cpu ' + (s.cpu / 1000).toFixed(1));
  if (a.src_func) parts.push(a.src_file.split('/').pop() + ':' + a.src_func);
  if (d.functionName !== undefined) {
    parts.push('function ' + (d.functionName || '(anonymous)') + ' line ' + d.lineNumber);
  }
  if (d.allottedMilliseconds !== undefined) {
    parts.push('allotted ' + d.allottedMilliseconds.toFixed(1) + ' ms');
  }
  if (a.usedHeapSizeAfter !== undefined) {
    parts.push('heap ' + (a.usedHeapSizeBefore / 1e6).toFixed(1) + ' -> ' +
               (a.usedHeapSizeAfter / 1e6).toFixed(1) + ' MB');
  }
  return parts.length > 0 ? ' (' + parts.join(', ') + ')' : '';
};

// The lines that tell what happened from `from` to `to`, times of the
// page's clock (performance.now(), as an animation frame's time is given),
// matched to the trace's by the page's first mark: first the threads that
// ran in that window, the longest first, with their times; then per
// thread its spans of at least SHOWN ms, nested as they ran, in ms from
// `from`; last the page's measures and the compositor's frames under way.
const SHOWN = 0.3, DEEPEST = 10;
export function describeFrame(events, from, to) {
  const mark = events.find((e) => e.cat.includes('blink.user_timing') && e.ph === 'I' &&
                                  e.args?.data?.startTime !== undefined);
  if (!mark) return ['(the trace holds no mark of the page)'];
  const offset = mark.ts - mark.args.data.startTime * 1000;
  const t0 = from * 1000 + offset, t1 = to * 1000 + offset;
  const ms = (us) => (us / 1000).toFixed(1);
  const at = (ts) => ms(ts - t0);
  const processes = new Map(), threads = new Map();
  for (const e of events) {
    if (e.ph === 'M' && e.name === 'process_name') processes.set(e.pid, e.args.name);
    if (e.ph === 'M' && e.name === 'thread_name') threads.set(e.pid + ' ' + e.tid, e.args.name);
  }
  const sorted = [...events].sort((a, b) => a.ts - b.ts);
  const out = [], times = [];
  for (const [key, list] of threadSpans(sorted)) {
    const inFrame = list.filter((s) => s.end > t0 && s.ts < t1)
                        .sort((a, b) => a.ts - b.ts || b.end - a.end);
    if (!inFrame.some((s) => s.end - s.ts >= SHOWN * 1000)) continue;
    // The thread's time in the window: its outermost spans' own time,
    // the part of it that lies in the window.
    let ran = 0, reach = -Infinity;
    for (const s of inFrame) {
      if (s.ts >= reach && s.cpu !== undefined) {
        const part = (Math.min(t1, s.end) - Math.max(t0, s.ts)) / Math.max(1, s.end - s.ts);
        ran += s.cpu * part;
      }
      reach = Math.max(reach, s.end);
    }
    const pid = Number(key.split(' ')[0]);
    const thread = (processes.get(pid) || 'process ' + pid) + ' / ' + (threads.get(key) || key);
    times.push([ran, thread]);
    out.push(thread + ': ran ' + ms(ran) + ' ms');
    const stack = [];
    for (const s of inFrame) {
      while (stack.length > 0 && stack[stack.length - 1].end <= s.ts) stack.pop();
      if (stack.length < DEEPEST && s.end - s.ts >= SHOWN * 1000) {
        out.push('  ' + '  '.repeat(stack.length) + at(s.ts) + '..' + at(s.end) + ' ' + s.name +
                 ' ' + ms(s.end - s.ts) + ' ms' + detail(s));
      }
      stack.push(s);
    }
  }
  for (const {b, end} of asyncSpans(sorted)) {
    if (end <= t0 || b.ts >= t1) continue;
    const report = b.args?.frame_reporter;
    out.push((processes.get(b.pid) || b.pid) + ' ' + b.name + ' ' + at(b.ts) + '..' + at(end) +
             ' ' + ms(end - b.ts) + ' ms' + (report ? ' ' + report.state : ''));
  }
  times.sort((a, b) => b[0] - a[0]);
  const ran = times.filter(([t]) => t >= SHOWN * 1000).map(([t, thread]) => thread + ' ' + ms(t));
  return ['ran in ' + ms(t1 - t0) + ' ms: ' + ran.join(', '), ...out];
}
