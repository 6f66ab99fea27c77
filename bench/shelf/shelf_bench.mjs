// SPDX-License-Identifier: MIT
// A shelf in headless Chromium: the index page's first paint (first
// contentful paint after navigation, five runs) and the search's answer time
// (from the query to the hits' data, a first search and then ten more
// words, each an article's own word q<ISSUE>x<ARTICLE> of make_issues.sh).
// node bench/shelf/shelf_bench.mjs SHELF_DIR PLAYWRIGHT_DIR
import { launch, serve } from "../../tests/web/harness.mjs";

const [shelf, playwrightDir] = process.argv.slice(2);
const server = await serve(shelf);
const browser = await launch(playwrightDir);
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
try {
  const paints = [];
  for (let i = 0; i < 5; i++) {
    const page = await browser.newPage();
    await page.goto(server.url + "index.html", { waitUntil: "load" });
    paints.push(await page.evaluate(() => new Promise((resolve) => {
      const done = (list) => {
        const e = list.find((p) => p.name === "first-contentful-paint");
        if (e) resolve(e.startTime);
      };
      done(performance.getEntriesByType("paint"));
      new PerformanceObserver((l) => done(l.getEntries())).observe({ type: "paint", buffered: true });
    })));
    await page.close();
  }
  console.log(`index first contentful paint: median ${median(paints).toFixed(1)} ms (${paints.map((p) => p.toFixed(0)).join(", ")})`);

  const page = await browser.newPage();
  await page.goto(server.url + "index.html");
  await page.waitForFunction(() => window.korvexShelfSearch && window.korvexShelfSearch.ready, null, { timeout: 30000 });
  const times = [];
  const words = ["q7x1", "q123x0", "q500x2", "q999x1", "q42x2", "q64x0", "q808x1", "q1000x0", "q333x2", "q77x1", "q250x0"];
  for (const word of words) {
    await page.fill("#shelf-query", word);
    await page.press("#shelf-query", "Enter");
    await page.waitForFunction((w) => window.korvexShelfSearch.query === w, word, { timeout: 30000 });
    const s = await page.evaluate(() => window.korvexShelfSearch);
    times.push(s.lastMs);
    if (s.hits.length !== 1) console.log(`  ${word}: ${s.hits.length} hits`);
  }
  console.log(`search answer: first ${times[0].toFixed(1)} ms, then median ${median(times.slice(1)).toFixed(1)} ms (max ${Math.max(...times.slice(1)).toFixed(1)} ms)`);
  await page.close();
} finally {
  await browser.close();
  server.close();
}
