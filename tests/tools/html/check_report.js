// SPDX-License-Identifier: Apache-2.0
// Opens a page of the lot report in Debian's Chromium (headless, through
// playwright-core) and prints what a user would see, as one JSON object:
//
//   node check_report.js PAGE SCREENSHOT [SORT_COLUMN SEARCH_TEXT]
//
// consoleErrors, requests (anything not file: or data:), the rows of the
// units table (class, data-verdict, text and left border colour of the
// first cell), the first
// cells after clicking SORT_COLUMN once and twice, the rows shown by each
// verdict button, the rows shown for SEARCH_TEXT, every image with
// whether it loaded, the heatmap tables and the inline SVG pictures. The screenshot is of the whole page as first loaded
// (of its top for a page taller than 20 000 pixels).
'use strict';
const { chromium } = require('playwright-core');

async function main() {
  const [page_path, screenshot, sort_column, search_text] = process.argv.slice(2);
  const root = typeof process.getuid === 'function' && process.getuid() === 0;
  const browser = await chromium.launch({
    executablePath: process.env.ZANDREL_CHROMIUM || '/usr/bin/chromium',
    headless: true,
    // Chromium's sandbox cannot start as root; anyone else keeps it.
    chromiumSandbox: !root,
    args: ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
           '--disable-component-update', '--disable-sync'],
  });
  const result = { consoleErrors: [], requests: [], rows: [], images: [] };
  try {
    // A workstation's window: the page must not scroll sideways in it.
    const context = await browser.newContext({ viewport: { width: 1280, height: 1000 } });
    const page = await context.newPage();
    page.on('console', (m) => { if (m.type() === 'error') result.consoleErrors.push(m.text()); });
    page.on('pageerror', (e) => result.consoleErrors.push(String(e)));
    await context.route('**/*', (route) => {
      const url = route.request().url();
      if (url.startsWith('file:') || url.startsWith('data:')) return route.continue();
      result.requests.push(url);
      return route.abort();
    });
    await page.goto('file://' + page_path, { waitUntil: 'load' });
    // The whole page, unless it is a lot of thousands of rows.
    // It is for people to look at: Chromium under load sometimes cannot
    // capture one ("Unable to capture screenshot"), which says nothing of
    // the page, so it is tried twice and a failure is told, not fatal.
    const height = await page.evaluate(() => document.documentElement.scrollHeight);
    for (let attempt = 0; attempt < 2; ++attempt) {
      try {
        await page.screenshot({ path: screenshot, fullPage: height < 20000 });
        delete result.screenshotError;
        break;
      } catch (e) {
        result.screenshotError = String(e);
      }
    }

    const first_cells = () => page.$$eval('#units tbody tr', (rows) =>
      rows.filter((r) => !r.hidden).map((r) => r.cells[0].textContent));
    result.rows = await page.$$eval('#units tbody tr', (rows) => rows.map((r) => ({
      class: r.className, verdict: r.dataset.verdict, unit: r.cells[0].textContent,
      mark: getComputedStyle(r.cells[0]).borderLeftColor })));
    result.images = await page.$$eval('img', (images) => images.map((i) => ({
      src: i.getAttribute('src'), loaded: i.complete && i.naturalWidth > 0 })));
    // Heatmap tables (cells per panel, and the first cell's colour) and
    // inline SVG pictures with their drawn size.
    result.heatmaps = await page.$$eval('figure.heatmap', (figures) => figures.map((f) => ({
      panels: Array.prototype.map.call(f.querySelectorAll('table.hm'), (t) => t.querySelectorAll('td').length),
      firstCell: getComputedStyle(f.querySelector('td')).backgroundColor })));
    result.pageWidth = await page.evaluate(() => ({
      scroll: document.documentElement.scrollWidth, window: document.documentElement.clientWidth }));
    result.svgs = await page.$$eval('figure > svg', (svgs) => svgs.map((s) => {
      const box = s.getBoundingClientRect();
      return { width: box.width, height: box.height };
    }));
    if (sort_column) {
      const head = page.locator('#units thead th', { hasText: sort_column }).first();
      await head.click();
      result.sortedOnce = await first_cells();
      await head.click();
      result.sortedTwice = await first_cells();
      result.filtered = {};
      for (const verdict of ['pass', 'fail', 'error', 'all']) {
        await page.click(`button[data-filter="${verdict}"]`);
        result.filtered[verdict] = await page.$$eval('#units tbody tr', (rows) =>
          rows.filter((r) => !r.hidden).map((r) => r.dataset.verdict));
      }
      await page.fill('#search', search_text || '');
      result.searched = await first_cells();
      result.shownText = await page.textContent('#shown');
    }
  } finally {
    await browser.close();
  }
  process.stdout.write(JSON.stringify(result) + '\n');
}

main().catch((e) => { process.stderr.write(String(e.stack || e) + '\n'); process.exit(1); });
