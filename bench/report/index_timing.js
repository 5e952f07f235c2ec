// SPDX-License-Identifier: Apache-2.0
// How fast the lot report's index opens and answers in Debian's Chromium
// (headless, through playwright-core from tests/tools/html): the page's
// load (navigation to the load event, the table drawn), a sort by a number
// column and by the unit's name, and the verdict and text filters, each
// timed from the click to the second animation frame after it (so the
// rows on screen are laid out), the median of RUNS.
//
//   node bench/report/index_timing.js INDEX.html [RUNS] [SCREENSHOT.png]
'use strict';
const path = require('path');
const { chromium } = require(path.join(__dirname, '../../tests/tools/html/node_modules/playwright-core'));

function median(values) {
  const v = values.slice().sort((a, b) => a - b);
  return v[Math.floor(v.length / 2)];
}

// Runs `act` in the page and times it to the second frame after.
async function timed(page, act) {
  return page.evaluate(async (code) => {
    const start = performance.now();
    (new Function(code))();
    await new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)));
    return performance.now() - start;
  }, act);
}

async function main() {
  const [index, runs_text, screenshot] = process.argv.slice(2);
  const runs = parseInt(runs_text || '5', 10);
  const root = typeof process.getuid === 'function' && process.getuid() === 0;
  const browser = await chromium.launch({
    executablePath: process.env.ZANDREL_CHROMIUM || '/usr/bin/chromium',
    headless: true,
    chromiumSandbox: !root,
    args: ['--disable-gpu', '--no-first-run', '--disable-background-networking'],
  });
  const result = { index, runs, load_ms: [], sort_number_ms: [], sort_name_ms: [], filter_fail_ms: [],
                   filter_all_ms: [], search_ms: [] };
  try {
    for (let r = 0; r < runs; r++) {
      const context = await browser.newContext({ viewport: { width: 1400, height: 1000 } });
      const page = await context.newPage();
      const start = Date.now();
      await page.goto('file://' + path.resolve(index), { waitUntil: 'load' });
      await page.waitForFunction(() => document.getElementById('shown').textContent !== '');
      result.load_ms.push(Date.now() - start);
      if (r === 0 && screenshot) await page.screenshot({ path: screenshot });
      result.sort_number_ms.push(await timed(page,
        "document.querySelector('#units thead th[data-type=number]').click()"));
      result.sort_name_ms.push(await timed(page, "document.querySelector('#units thead th').click()"));
      result.filter_fail_ms.push(await timed(page, "document.querySelector('button[data-filter=fail]').click()"));
      result.filter_all_ms.push(await timed(page, "document.querySelector('button[data-filter=all]').click()"));
      result.search_ms.push(await timed(page,
        "var s = document.getElementById('search'); s.value = 'velta'; s.dispatchEvent(new Event('input'))"));
      result.shown = await page.textContent('#shown');
      result.rows_on_screen = await page.$$eval('#units tbody tr', (rows) => rows.length);
      result.heap_mb = await page.evaluate(() => performance.memory ? performance.memory.usedJSHeapSize / 1048576 : null);
      await context.close();
    }
  } finally {
    await browser.close();
  }
  for (const key of Object.keys(result))
    if (key.endsWith('_ms')) result[key.replace('_ms', '_median_ms')] = median(result[key]);
  process.stdout.write(JSON.stringify(result, null, 1) + '\n');
}

main().catch((e) => { process.stderr.write(String(e.stack || e) + '\n'); process.exit(1); });
