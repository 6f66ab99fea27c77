// SPDX-License-Identifier: MIT
// Figures of the reader in headless Chromium, in one run: the gzip size of
// korvex-web.wasm and korvex-web.js (and of the finder beside them, which
// the first frame does not wait for); navigation to the first frame painted,
// locally and on slow 4G (the DevTools protocol's throttling, the site
// served with gzip); key 1 at the prompt to the settled menu; the last
// keystroke of a search to its list; the renderer process's CPU while idle
// at the menu, in an article and at the closing screen, against a blank
// page of the same site.
//
// node bench/web/web_bench.mjs SITE_DIR PLAYWRIGHT_DIR [SECONDS]
//   SITE_DIR   a site made by korvex-pack site
import fs from "node:fs";
import path from "node:path";
import zlib from "node:zlib";
import { launch, serve, untilKeyWait } from "../../tests/web/harness.mjs";

const [siteDir, playwrightDir, secondsArg] = process.argv.slice(2);
if (!siteDir || !playwrightDir) {
  console.error("usage: web_bench.mjs SITE_DIR PLAYWRIGHT_DIR [SECONDS]");
  process.exit(2);
}
const seconds = Number(secondsArg || 10);

// The site's files are named by their contents: korvex-web.HASH.wasm.
const named = (prefix, ext) => fs.readdirSync(siteDir).find((f) => f.startsWith(prefix + ".") && f.endsWith(ext)) ||
  `${prefix}${ext}`;
const gz = (f) => zlib.gzipSync(fs.readFileSync(path.join(siteDir, f)), { level: 9 }).length;
const wasm = gz(named("korvex-web", ".wasm")), js = gz(named("korvex-web", ".js"));
console.log(`gzip: korvex-web.wasm ${(wasm / 1024).toFixed(1)} KB + korvex-web.js ${(js / 1024).toFixed(1)} KB = ` +
  `${((wasm + js) / 1024).toFixed(1)} KB (goal 80 KB)`);
// The finder, which the page fetches only for a search or a position in the
// address (none before the first frame).
if (fs.readdirSync(siteDir).some((f) => f.startsWith("korvex-find."))) {
  const fw = gz(named("korvex-find", ".wasm")), fj = gz(named("korvex-find", ".js"));
  console.log(`gzip, the finder: korvex-find.wasm ${(fw / 1024).toFixed(1)} KB + korvex-find.js ` +
    `${(fj / 1024).toFixed(1)} KB = ${((fw + fj) / 1024).toFixed(1)} KB (loaded for search and positions only)`);
}

fs.writeFileSync(path.join(siteDir, "blank.html"), "<!doctype html><title>blank</title>\n");
const server = await serve(siteDir);
const gzipped = await serve(siteDir, { gzip: true });
const browser = await launch(playwrightDir);
const cdp = await browser.newBrowserCDPSession();

// CPU seconds of the renderer processes so far.
async function rendererCpu() {
  const { processInfo } = await cdp.send("SystemInfo.getProcessInfo");
  return processInfo.filter((p) => p.type === "renderer").reduce((s, p) => s + p.cpuTime, 0);
}
async function idleCpu(page, what) {
  await page.waitForTimeout(3000); // let the last paint and the page's own work end
  const c0 = await rendererCpu(), t0 = Date.now();
  await page.waitForTimeout(seconds * 1000);
  const share = ((await rendererCpu()) - c0) / ((Date.now() - t0) / 1000);
  console.log(`renderer CPU idle ${what}: ${(share * 100).toFixed(3)}% of a core over ${seconds} s`);
  return share;
}

try {
  const page = await browser.newPage();
  await page.goto(server.url + "blank.html"); // the browser warms up
  const blankBefore = await idleCpu(page, "on a blank page, before");
  await page.goto(server.url);
  await untilKeyWait(page, 1);
  const nav = await page.evaluate(() => window.korvexStatus.firstFrameMs);
  console.log(`navigation to first frame: ${nav.toFixed(0)} ms (goal 300 ms)`);
  await page.keyboard.press("Digit1");
  await untilKeyWait(page, 2);
  const menu = await page.evaluate(() => window.korvexStatus.lastPaintMs - window.korvexStatus.lastKeyMs);
  console.log(`key 1 to the settled menu: ${menu.toFixed(0)} ms`);
  const atMenu = await idleCpu(page, "at the menu");
  await page.keyboard.press("Enter");
  await untilKeyWait(page, 3);
  // The first seconds in an article still see the engine's own work on the
  // code the article first ran (tiering up); the next are the steady state.
  await idleCpu(page, "in an article, the first seconds");
  const inArticle = await idleCpu(page, "in the article, the next seconds");
  await page.keyboard.press("Escape");
  await untilKeyWait(page, 4);
  await page.keyboard.press("Escape");
  await page.waitForFunction(() => korvexStatus.ended);
  const blinking = await idleCpu(page, "at the closing screen, its cursor blinking (the first seconds)");
  await page.waitForFunction(() => korvexStatus.blinkResting, null, { timeout: 30000 });
  const atClosing = await idleCpu(page, "at the closing screen, the blink at rest after 10 s without input");
  // Search: the time from the last keystroke to the list, as the page
  // stamps both.
  await page.goto(server.url);
  await untilKeyWait(page, 1);
  await page.focus("#search-field");
  await page.keyboard.type("mode", { delay: 100 });
  await page.waitForTimeout(1000); // the finder is fetched and made for the first search
  await page.keyboard.type("m");
  await page.waitForFunction(() => korvexStatus.searchWords === "modem");
  const latency = await page.evaluate(() => korvexStatus.searchMs - korvexStatus.lastInputMs);
  console.log(`search: last keystroke to the list: ${latency.toFixed(1)} ms (goal 50 ms)`);
  await page.goto(server.url + "blank.html");
  const blank = (blankBefore + (await idleCpu(page, "on a blank page, after"))) / 2;
  const worst = Math.max(atMenu, inArticle, atClosing) - blank;
  console.log(`the blinking closing screen above the blank page: ${((blinking - blank) * 100).toFixed(3)}% of a core`);
  console.log(`above the blank page (the mean of both): ${(worst * 100).toFixed(3)}% of a core at most (goal 0.5%)`);

  // First frames: five loads each, the median. Slow 4G as Lighthouse's
  // mobile preset has it: 150 ms round trip, 1.6 Mbit/s down, 750 kbit/s up.
  const firstFrames = async (url, throttle, cpu) => {
    const times = [];
    for (let i = 0; i < 5; i++) {
      const p = await browser.newPage();
      const s = await p.context().newCDPSession(p);
      await s.send("Network.enable");
      await s.send("Network.setCacheDisabled", { cacheDisabled: true });
      if (throttle) {
        await s.send("Network.emulateNetworkConditions", { offline: false, latency: 150,
          downloadThroughput: (1.6 * 1024 * 1024) / 8, uploadThroughput: (750 * 1024) / 8 });
      }
      if (cpu) await s.send("Emulation.setCPUThrottlingRate", { rate: cpu });
      await p.goto(url);
      await untilKeyWait(p, 1, 60000);
      times.push(await p.evaluate(() => korvexStatus.firstFrameMs));
      await p.close();
    }
    times.sort((a, b) => a - b);
    return `${times[2].toFixed(0)} ms (${times[0].toFixed(0)}-${times[4].toFixed(0)})`;
  };
  console.log(`first frame, local server: ${await firstFrames(server.url, false, 0)} (goal 150 ms)`);
  console.log(`first frame, slow 4G, gzip: ${await firstFrames(gzipped.url, true, 0)} (goal 1,000 ms)`);
  console.log(`first frame, slow 4G, gzip, processor 4x slower: ${await firstFrames(gzipped.url, true, 4)}`);
} finally {
  await browser.close();
  server.close();
  gzipped.close();
}
