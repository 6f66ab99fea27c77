// SPDX-License-Identifier: MIT
// Figures of the reader in headless Chromium, in one run: the gzip size of
// korvex-web.wasm and korvex-web.js; navigation to the first frame painted;
// key 1 at the prompt to the settled menu; the renderer process's CPU while
// idle at the menu and in an article, against a blank page of the same site.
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

const gz = (f) => zlib.gzipSync(fs.readFileSync(path.join(siteDir, f)), { level: 9 }).length;
const wasm = gz("korvex-web.wasm"), js = gz("korvex-web.js");
console.log(`gzip: korvex-web.wasm ${(wasm / 1024).toFixed(1)} KB + korvex-web.js ${(js / 1024).toFixed(1)} KB = ` +
  `${((wasm + js) / 1024).toFixed(1)} KB (goal 80 KB)`);

fs.writeFileSync(path.join(siteDir, "blank.html"), "<!doctype html><title>blank</title>\n");
const server = await serve(siteDir);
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
  await page.goto(server.url + "blank.html");
  const blank = (blankBefore + (await idleCpu(page, "on a blank page, after"))) / 2;
  const worst = Math.max(atMenu, inArticle) - blank;
  console.log(`above the blank page (the mean of both): ${(worst * 100).toFixed(3)}% of a core at most (goal 0.5%)`);
} finally {
  await browser.close();
  server.close();
}
