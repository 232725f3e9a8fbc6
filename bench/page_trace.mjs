// Chromium's trace of a zoom, for bench/page_measure.mjs: recorded over
// the protocol while the zoom runs, kept as a file for Perfetto or
// chrome://tracing, and summed up for one frame: what every thread of
// every process of the browser did from the animation frame that began
// it to the next one, the page's own spans (performance.measure()) and
// the compositor's stages of the frames that were under way.
import {writeFileSync} from 'node:fs';

// Each span is told with its thread's own time (cpu), where the trace
// gives it. Every task of every thread (toplevel), the renderer's own events (its
// script, garbage collection, painting, the commit), V8's, the
// compositor's and the display compositor's, and the page's marks and
// measures. Not memory-infra: enabling it makes the browser dump its
// memory while it traces.
const CATEGORIES = [
  'toplevel', 'devtools.timeline', 'disabled-by-default-devtools.timeline',
  'disabled-by-default-devtools.timeline.frame', 'blink.user_timing', 'v8', 'cc', 'viz', 'gpu',
  'benchmark', 'input', 'blink', 'renderer.scheduler', 'disabled-by-default-v8.compile',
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

export const saveTrace = (path, events) => writeFileSync(path, JSON.stringify({traceEvents: events}));

// The lines that tell what happened from `from` to `to`, times of the
// page's clock (performance.now(), as an animation frame's time is
// given), at least SHOWN ms long: per process and thread, the events
// nested as they ran, times in ms from `from`; then the page's measures,
// and the compositor's frames under way (whether each was presented or
// dropped). The page's clock is matched to the trace's by the page's
// marks.
const SHOWN = 0.3, DEEPEST = 10;
export function describeFrame(events, from, to) {
  const mark = events.find((e) => e.cat.includes('blink.user_timing') && e.ph === 'I' &&
                                  e.args?.data?.startTime !== undefined);
  if (!mark) return ['  (the trace holds no mark of the page)'];
  const offset = mark.ts - mark.args.data.startTime * 1000;
  const t0 = from * 1000 + offset, t1 = to * 1000 + offset;
  const ms = (ts) => ((ts - t0) / 1000).toFixed(1);
  const processes = new Map(), threads = new Map();
  for (const e of events) {
    if (e.ph !== 'M') continue;
    if (e.name === 'process_name') processes.set(e.pid, e.args.name);
    if (e.name === 'process_labels') processes.set(e.pid, (processes.get(e.pid) || '') + ' ' + e.args.labels);
    if (e.name === 'thread_name') threads.set(e.pid + ' ' + e.tid, e.args.name);
  }
  // Spans on each thread: complete events, and begin/end pairs.
  const spans = new Map();
  const add = (key, span) => {
    if (!spans.has(key)) spans.set(key, []);
    spans.get(key).push(span);
  };
  const open = new Map();
  for (const e of [...events].sort((a, b) => a.ts - b.ts)) {
    const key = e.pid + ' ' + e.tid;
    // Every task is told twice, under toplevel and devtools.timeline.
    if (e.name === 'RunTask' && !e.cat.includes('toplevel')) continue;
    if (e.ph === 'X') {
      add(key, {name: e.name, ts: e.ts, end: e.ts + (e.dur || 0), cpu: e.tdur, args: e.args});
    } else if (e.ph === 'B') {
      if (!open.has(key)) open.set(key, []);
      open.get(key).push(e);
    } else if (e.ph === 'E' && open.has(key) && open.get(key).length > 0) {
      const b = open.get(key).pop();
      const cpu = b.tts !== undefined && e.tts !== undefined ? e.tts - b.tts : undefined;
      add(key, {name: b.name, ts: b.ts, end: e.ts, cpu, args: {...b.args, ...e.args}});
    }
  }
  const detail = (s) => {
    const a = s.args || {};
    // The thread's own time, where the trace gives it: less than the
    // span's where other threads had the core.
    const parts = s.cpu !== undefined ? ['cpu ' + (s.cpu / 1000).toFixed(1)] : [];
    if (a.src_func) parts.push(a.src_file.split('/').pop() + ':' + a.src_func);
    if (a.data?.functionName !== undefined) parts.push('fn ' + (a.data.functionName || '?') + ' line ' + a.data.lineNumber);
    if (a.data?.allottedMilliseconds !== undefined) parts.push('allotted ' + a.data.allottedMilliseconds.toFixed(1) + ' ms');
    if (a.data?.type) parts.push(a.data.type);
    if (a.usedHeapSizeBefore !== undefined) parts.push('heap ' + (a.usedHeapSizeBefore / 1e6).toFixed(1) + '->' + (a.usedHeapSizeAfter / 1e6).toFixed(1) + ' MB');
    return parts.length > 0 ? ' (' + parts.join(', ') + ')' : '';
  };
  const out = [];
  for (const [key, list] of spans) {
    const inFrame = list.filter((s) => s.end > t0 && s.ts < t1 && s.end - s.ts >= SHOWN * 1000)
                        .sort((a, b) => a.ts - b.ts || b.end - a.end);
    if (inFrame.length === 0) continue;
    const pid = Number(key.split(' ')[0]);
    out.push('  ' + (processes.get(pid) || 'process ' + pid) + ' / ' + (threads.get(key) || key) + ':');
    const stack = [];
    for (const s of inFrame) {
      while (stack.length > 0 && stack[stack.length - 1].end <= s.ts) stack.pop();
      if (stack.length < DEEPEST) {
        out.push('    ' + '  '.repeat(stack.length) + ms(s.ts) + '..' + ms(s.end) + ' ' + s.name +
                 ' ' + ((s.end - s.ts) / 1000).toFixed(1) + ' ms' + detail(s));
      }
      stack.push(s);
    }
  }
  // Async spans: the page's measures, and the compositor's frame
  // reporters with their stages.
  const asyncOpen = new Map();
  const asyncSpans = [];
  for (const e of [...events].sort((a, b) => a.ts - b.ts)) {
    if (e.ph !== 'b' && e.ph !== 'e') continue;
    const key = e.cat + ' ' + e.name + ' ' + (e.id ?? e.id2?.local ?? e.id2?.global) + ' ' + e.pid;
    if (e.ph === 'b') {
      asyncOpen.set(key, e);
    } else if (asyncOpen.has(key)) {
      const b = asyncOpen.get(key);
      asyncOpen.delete(key);
      asyncSpans.push({b, end: e.ts});
    }
  }
  const wanted = (s) => s.b.cat.includes('blink.user_timing') || s.b.name === 'PipelineReporter' ||
                        s.b.name === 'EventLatency';
  for (const {b, end: e} of asyncSpans.filter(wanted).sort((x, y) => x.b.ts - y.b.ts)) {
    if (e <= t0 || b.ts >= t1) continue;
    const report = b.args?.frame_reporter;
    const state = report ? ' ' + report.state + (report.frame_drop_reason ? ' ' + report.frame_drop_reason : '') : '';
    out.push('  ' + (processes.get(b.pid) || b.pid) + ' ' + b.name + ' ' + ms(b.ts) + '..' + ms(e) +
             ' ' + ((e - b.ts) / 1000).toFixed(1) + ' ms' + state);
  }
  return out;
}
