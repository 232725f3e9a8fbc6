// Opens a page that mapview wrote in headless Chromium, or with --firefox
// in headless Firefox, and works it as a reader would, step by step,
// printing what it sees as lines "KEY<TAB>VALUE" for the tests to check:
//
//   node page_driver.mjs [--firefox] PAGE.html STEP...
//   node page_driver.mjs [--firefox] --no-script PAGE.html
//   node page_driver.mjs [--firefox] --missing
//
// The second form opens the page with JavaScript off and prints what it
// shows ("text", its lines) and whether any control can be seen
// ("controls", how many); the third prints why the browser cannot be
// started here, or nothing. The steps:
//
//   point K        moves the mouse onto city K's point (cities count from 1)
//   label K        moves the mouse onto the middle of city K's placed label
//   tap K          a touch tap on city K's point (Chromium only: Playwright
//                  cannot touch in Firefox)
//   find TEXT      types TEXT into the search box and presses Enter
//   check ID       clicks the checkbox or button with that id
//   key KEY        presses KEY (Playwright's names: "+", "ArrowLeft", ...)
//   wheel DY [DX]  turns the wheel by DY, and sideways by DX, over the
//                  middle of the window
//   resize W H     makes the window W x H pixels
//   drag DX DY     drags the map by DX, DY pixels
//   shot PATH      saves a screenshot as PNG, once the map has every piece
//                  of the view painted
//   pdf PATH       prints the page to PDF on A4 paper (Chromium only:
//                  Playwright prints in no other browser)
//   aria           prints the page's accessibility tree as Playwright's
//                  ARIA snapshot gives it ("aria", its lines), the live
//                  regions ("live ID POLITENESS") and the colours of the
//                  comparison's words in the panel's style ("colour KIND
//                  CSS-COLOUR")
//
// Every step prints the panel's lines ("panel"), the search's answer
// ("found"), what the last frame drew ("drawn"), the view ("view") and the
// boxes of the header, the panel and the Fit button ("box ID X Y W H",
// the panel's while it is shown).
// First comes the heading ("title", "compare"); last, every script error,
// console error and dialog the page caused ("error", "dialog"). The page
// must draw within 20 s of opening or the run fails.
import {createHash} from 'node:crypto';
import {pathToFileURL} from 'node:url';
import {launch, missing} from './browser.mjs';

const args = process.argv.slice(2);
const kind = args[0] === '--firefox' ? 'firefox' : 'chromium';
if (kind === 'firefox') args.shift();
if (args[0] === '--missing') {
  process.stdout.write(missing(kind));
  process.exit(0);
}
const script = args[0] !== '--no-script';
if (!script) args.shift();
const [file, ...steps] = args;
const say = (key, value) => process.stdout.write(key + '\t' + String(value) + '\n');

// In Firefox, Playwright's screenshot adds the style sheet "body {}" to the
// page for a moment, which the page's Content-Security-Policy refuses, as it
// should. Firefox reports the refusal, naming the sheet's hash; that report
// is the driver's doing, not the page's.
const screenshotSheet = 'sha256-' + createHash('sha256').update('body {}').digest('base64');
const error = (text) => {
  if (!text.includes(screenshotSheet)) say('error', text.replace(/\s+/g, ' '));
};

const browser = await launch(kind, undefined, script);
try {
  const page = browser.context.pages()[0] || (await browser.context.newPage());
  if (!script) {
    await page.goto(pathToFileURL(file).href);
    for (const line of (await page.locator('body').innerText()).split('\n')) {
      if (line.trim() !== '') say('text', line.trim());
    }
    let controls = 0;
    for (const control of await page.locator('input, button').all()) {
      if (await control.isVisible()) ++controls;
    }
    say('controls', controls);
    process.exit(0);
  }
  page.on('pageerror', (e) => error(e.message));
  page.on('console', (m) => {
    if (m.type() === 'error' || m.type() === 'warning') error(m.text());
  });
  page.on('dialog', async (d) => {
    say('dialog', d.type() + ' ' + d.message().replace(/\s+/g, ' '));
    await d.dismiss();
  });
  await page.goto(pathToFileURL(file).href);
  await page.waitForFunction(() => window.mapview && window.mapview.firstDrawn > 0, null,
                             {timeout: 20000});
  say('title', await page.textContent('#title'));
  say('compare', await page.textContent('#compare'));

  const screen = (k, where) => page.evaluate(([k, where]) => window.mapview.screenOf(k - 1, where),
                                             [k, where]);
  const frame = () => page.evaluate(() => new Promise((r) => requestAnimationFrame(() => r())));
  for (const step of steps) {
    const [verb, ...rest] = step.split(' ');
    const arg = rest.join(' ');
    say('step', step);
    if (verb === 'point' || verb === 'label') {
      const [x, y] = await screen(Number(arg), verb);
      // From a little way off, as a hand moves onto it.
      await page.mouse.move(x - 30, y - 30);
      await page.mouse.move(x, y, {steps: 3});
    } else if (verb === 'tap') {
      if (kind === 'firefox') throw new Error('tap: Playwright cannot touch in Firefox');
      const [x, y] = await screen(Number(arg), 'point');
      await page.touchscreen.tap(x, y);
    } else if (verb === 'find') {
      await page.fill('#find', arg);
      await page.press('#find', 'Enter');
    } else if (verb === 'check') {
      await page.click('#' + arg);
    } else if (verb === 'key') {
      await page.mouse.move(5, 200);
      await page.keyboard.press(arg);
    } else if (verb === 'wheel') {
      const size = page.viewportSize();
      await page.mouse.move(size.width / 2, size.height / 2);
      await page.mouse.wheel(Number(rest[1] || 0), Number(rest[0]));
    } else if (verb === 'drag') {
      const [dx, dy] = rest.map(Number);
      await page.mouse.move(600, 500);
      await page.mouse.down();
      await page.mouse.move(600 + dx, 500 + dy, {steps: 5});
      await page.mouse.up();
    } else if (verb === 'resize') {
      await page.setViewportSize({width: Number(rest[0]), height: Number(rest[1])});
      // The page hears of it at its next frame.
      await frame();
    } else if (verb === 'aria') {
      for (const line of (await page.locator('body').ariaSnapshot()).split('\n')) say('aria', line);
      for (const id of ['panel', 'found']) {
        say('live', id + ' ' + await page.evaluate((id) => {
          const e = document.getElementById(id);
          const status = e.getAttribute('role') === 'status';
          return e.getAttribute('aria-live') || (status ? 'polite' : 'off');
        }, id));
      }
      for (const kind of ['gained', 'lost', 'moved']) {
        say('colour', kind + ' ' + await page.evaluate((kind) => {
          const probe = document.createElement('div');
          probe.className = kind;
          document.getElementById('panel').appendChild(probe);
          const colour = getComputedStyle(probe).color;
          probe.remove();
          return colour;
        }, kind));
      }
    } else if (verb === 'pdf') {
      if (kind === 'firefox') throw new Error('pdf: Playwright cannot print in Firefox');
      await page.pdf({path: arg, format: 'A4'});
    } else if (verb === 'shot') {
      await page.waitForFunction(() => window.mapview.drawn.missing === 0, null, {timeout: 20000});
      await frame();
      await page.screenshot({path: arg});
    } else {
      throw new Error('unknown step ' + step);
    }
    await frame();
    await frame();
    const seen = await page.evaluate(() => ({
      panel: document.getElementById('panel').hidden
                 ? []
                 : [...document.querySelectorAll('#panel div')].map((d) => d.textContent),
      found: document.getElementById('found').textContent,
      drawn: window.mapview.drawn,
      view: window.mapview.view(),
      boxes: ['bar', 'panel', 'fit'].filter((id) => !document.getElementById(id).hidden)
                 .map((id) => {
                   const r = document.getElementById(id).getBoundingClientRect();
                   return [id, r.x, r.y, r.width, r.height].join(' ');
                 }),
    }));
    for (const line of seen.panel) say('panel', line);
    say('found', seen.found);
    say('drawn', Object.entries(seen.drawn).map(([k, v]) => k + ' ' + v).join(' '));
    say('view', seen.view.map((v) => v.toFixed(3)).join(' '));
    for (const box of seen.boxes) say('box', box);
  }
} finally {
  await browser.close();
}
