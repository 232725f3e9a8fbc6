// Starts a browser installed on this machine, headless, for the page's
// tests, its benchmark and the README's screenshot: Chromium, or Firefox
// (driven through WebDriver BiDi, which current Firefox has built in). The
// browser is the one MAPS_CHROMIUM or MAPS_FIREFOX names, else the first
// of its usual names found on the PATH; no browser is ever downloaded.
import {accessSync, constants, mkdtempSync, rmSync} from 'node:fs';
import {tmpdir} from 'node:os';
import {delimiter, join} from 'node:path';

const kinds = {
  chromium: {
    name: 'Chromium',
    setting: 'MAPS_CHROMIUM',
    names: ['chromium', 'chromium-browser', 'google-chrome'],
    package: 'chromium',
  },
  firefox: {
    name: 'Firefox',
    setting: 'MAPS_FIREFOX',
    names: ['firefox', 'firefox-esr'],
    package: 'firefox-esr',
  },
};

// The path of the browser of `kind` ("chromium" or "firefox"), or null.
export function findBrowser(kind) {
  const {setting, names} = kinds[kind];
  if (process.env[setting]) return process.env[setting];
  for (const name of names) {
    for (const dir of (process.env.PATH || '').split(delimiter)) {
      if (dir === '') continue;
      try {
        accessSync(join(dir, name), constants.X_OK);
        return join(dir, name);
      } catch {
        // not in this directory
      }
    }
  }
  return null;
}

// Why no browser of `kind` can be started here, or "".
export function missing(kind) {
  if (findBrowser(kind)) return '';
  const {name, setting, package: debian} = kinds[kind];
  return `no ${name} on the PATH (Debian's ${debian}) and ${setting} is not set`;
}

// A browser of `kind` with a fresh profile, removed again by close().
// `executablePath` may name a program that starts the browser (one that
// runs it on a given core, for the benchmark).
// With `script` false the page's scripts do not run, as in a browser where
// JavaScript is off; `ratio` is the screen's device pixel ratio.
export async function launch(kind = 'chromium', executablePath = findBrowser(kind), script = true,
                             ratio = 1) {
  if (!executablePath) throw new Error(missing(kind));
  // Loaded here, so that finding a browser does not wait for it.
  const {chromium, firefox} = await import('playwright-core');
  const profile = mkdtempSync(join(tmpdir(), 'maps-' + kind + '-'));
  const options = {executablePath, headless: true, viewport: {width: 1280, height: 900},
                   javaScriptEnabled: script, deviceScaleFactor: ratio};
  // This machine's network is closed: Chromium is kept from reaching out on
  // its own (the profile Playwright makes for Firefox already does that).
  const context = kind === 'firefox'
      ? await firefox.launchPersistentContext(profile, {...options, channel: 'moz-firefox'})
      : await chromium.launchPersistentContext(profile, {
          ...options,
          hasTouch: true,
          args: ['--disable-gpu', '--no-first-run', '--disable-background-networking',
                 '--disable-component-update', '--disable-sync', '--disable-quic'],
        });
  return {
    context,
    async close() {
      await context.close();
      rmSync(profile, {recursive: true, force: true});
    },
  };
}
