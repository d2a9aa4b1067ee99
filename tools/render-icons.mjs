// Renders the application icon (host/desktop/org.mirelto.grapheditor.svg) to the
// PNG sizes a desktop asks for, with Debian's Chromium. The PNGs are kept in
// the repository; run this again after changing the SVG.
import { chromium } from 'playwright-core';
import { mkdirSync, readFileSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const root = resolve(dirname(fileURLToPath(import.meta.url)), '..');
const svg = readFileSync(join(root, 'host/desktop/org.mirelto.grapheditor.svg'), 'utf8');
const SIZES = [16, 24, 32, 48, 64, 128, 256, 512];

const browser = await chromium.launch({
  executablePath: '/usr/bin/chromium',
  args: ['--no-sandbox', '--disable-gpu', '--disable-background-networking', '--disable-component-update', '--no-first-run'],
});
try {
  const page = await browser.newPage();
  for (const size of SIZES) {
    await page.setViewportSize({ width: size, height: size });
    const sized = svg.replace(/width="128" height="128"/, `width="${size}" height="${size}"`);
    await page.setContent(`<html><body style="margin:0;background:transparent">${sized}</body></html>`);
    const folder = join(root, `host/desktop/icons/${size}x${size}`);
    mkdirSync(folder, { recursive: true });
    await page.screenshot({ path: join(folder, 'org.mirelto.grapheditor.png'), omitBackground: true });
  }
} finally {
  await browser.close();
}
