// Starts the Chromium installed on this machine, headless, for the page's
// tests, its benchmark and the README's screenshot. Chromium is the one
// MAPS_CHROMIUM names, else the first of chromium, chromium-browser,
// google-chrome found on the PATH; no browser is ever downloaded.
import {accessSync, constants, mkdtempSync, rmSync} from 'node:fs';
import {tmpdir} from 'node:os';
import {delimiter, join} from 'node:path';
import {chromium} from 'playwright-core';

export function findChromium() {
  if (process.env.MAPS_CHROMIUM) return process.env.MAPS_CHROMIUM;
  for (const name of ['chromium', 'chromium-browser', 'google-chrome']) {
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

// A browser with a fresh profile, removed again by close(). This machine's
// network is closed: Chromium is kept from reaching out on its own.
export async function launch() {
  const executablePath = findChromium();
  if (!executablePath) throw new Error('no Chromium found (set MAPS_CHROMIUM or put chromium on the PATH)');
  const profile = mkdtempSync(join(tmpdir(), 'maps-chromium-'));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath,
    headless: true,
    viewport: {width: 1280, height: 900},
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
