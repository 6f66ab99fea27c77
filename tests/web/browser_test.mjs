// SPDX-License-Identifier: MIT
// The reader in headless Chromium against korvex --headless: at every key
// wait of each tour the canvas holds the very pixels of --shots, and the
// page's screen text is what the screen shows; a local issue through the
// file picker; a missing archive names the file and the HTTP status.
//
// node tests/web/browser_test.mjs SITE_DIR KORVEX PLAYWRIGHT_DIR
//   SITE_DIR   a site made by korvex-pack site (the page and an issue)
//   KORVEX     the native korvex, for the reference screens
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { KEY_CODES, launch, serve, untilKeyWait } from "./harness.mjs";

const [siteDir, korvex, playwrightDir] = process.argv.slice(2);
if (!siteDir || !korvex || !playwrightDir) {
  console.error("usage: browser_test.mjs SITE_DIR KORVEX PLAYWRIGHT_DIR");
  process.exit(2);
}

// Each tour: keys as korvex's key script names them; "BROWSER=SCRIPT" where
// the browser presses another key for the same keystroke. `issue` is the
// page's ?issue= folder (the site's own archives when absent).
const TOURS = [
  { name: "prompt, menu bar moves and page turns, exit", keys: "2 Down Down Up Right Right Left Down Esc" },
  { name: "article: paging, back, another article", keys: "2 Down Enter Down Down Up Esc Down Enter Esc Esc",
    text: [1, 2, 4], menuWaits: [2] },
  { name: "detail level 1, an article on the next page", keys: "1 Right Enter Down Esc Left Esc",
    issue: "issue-b/" },
  { name: "detail level 3, keypad with NumLock off", keys: "3 Numpad2=Down NumpadEnter=Enter Numpad2=Down Esc Esc" },
];

const work = fs.mkdtempSync(path.join(siteDir, "reference-"));
let failures = 0;
function check(ok, what) {
  if (ok) return;
  failures++;
  console.log(`  FAIL ${what}`);
}

// The reference screens of a tour: korvex --headless --shots (and
// --text-shots where korvex has them).
const help = execFileSync(korvex, ["--help"], { encoding: "utf8" });
const hasTextShots = help.includes("--text-shots");
function reference(tour, index) {
  const dir = path.join(work, String(index));
  const script = tour.keys.split(" ").map((k) => k.split("=").pop()).join(" ");
  const args = ["--headless", "-C", path.join(siteDir, "issue-b"), "--keys", script, "--shots", path.join(dir, "png")];
  if (hasTextShots) args.push("--text-shots", path.join(dir, "text"), "--text", path.join(dir, "end.txt"));
  execFileSync(korvex, args, { stdio: ["ignore", "ignore", "inherit"] });
  return dir;
}

async function samePixels(page, url) {
  return page.evaluate(async (shot) => {
    const blob = await (await fetch(shot)).blob();
    const bitmap = await createImageBitmap(blob, { colorSpaceConversion: "none", premultiplyAlpha: "none" });
    const off = new OffscreenCanvas(bitmap.width, bitmap.height);
    const c = off.getContext("2d");
    c.drawImage(bitmap, 0, 0);
    const want = c.getImageData(0, 0, bitmap.width, bitmap.height).data;
    const canvas = document.getElementById("canvas");
    const got = canvas.getContext("2d").getImageData(0, 0, canvas.width, canvas.height).data;
    if (want.length !== got.length) return `size ${canvas.width}x${canvas.height}`;
    let diff = 0, first = -1;
    for (let i = 0; i < want.length; i++) if (want[i] !== got[i]) { diff++; if (first < 0) first = i; }
    return diff === 0 ? "" : `${diff} bytes differ, first at pixel (${(first >> 2) % 640}, ${Math.floor((first >> 2) / 640)})`;
  }, url);
}

async function screenText(page) {
  return page.evaluate(() => document.getElementById("screen-text").textContent);
}

// The line the page marks as the highlight bar's, or null.
async function markedLine(page) {
  return page.evaluate(() => {
    const m = document.querySelector("#screen-text mark");
    return m ? m.textContent : null;
  });
}

// The screen text as the page should carry it for a --text-shots file.
function expectedText(file) {
  return fs.readFileSync(file, "utf8");
}

const server = await serve(siteDir);
const browser = await launch(playwrightDir);
try {
  for (const [index, tour] of TOURS.entries()) {
    console.log(`tour: ${tour.name}`);
    const ref = reference(tour, index);
    const shots = fs.readdirSync(path.join(ref, "png")).sort();
    const keys = tour.keys.split(" ");
    check(shots.length === keys.length, `korvex made ${shots.length} shots for ${keys.length} keys`);
    const page = await browser.newPage({ viewport: { width: 1000, height: 800 } });
    await page.goto(server.url + (tour.issue ? `?issue=${tour.issue}` : ""));
    for (let i = 1; i <= keys.length; i++) {
      await untilKeyWait(page, i);
      const rel = path.relative(siteDir, path.join(ref, "png", shots[i - 1]));
      const diff = await samePixels(page, server.url + rel);
      check(diff === "", `key wait ${i}: canvas against ${shots[i - 1]}: ${diff}`);
      if (tour.text && tour.text.includes(i) && hasTextShots) {
        const want = expectedText(path.join(ref, "text", shots[i - 1].replace(/\.png$/, ".txt")));
        const got = await screenText(page);
        check(got === want, `key wait ${i}: screen text\n--- page\n${got}\n--- korvex\n${want}`);
        // In the menu the bar's line is marked, and it is one of the screen's lines.
        const marked = await markedLine(page);
        const atMenu = tour.menuWaits && tour.menuWaits.includes(i);
        check(atMenu ? marked !== null && marked.trim() !== "" && want.split("\n").includes(marked)
                     : marked === null, `key wait ${i}: marked line ${JSON.stringify(marked)}`);
      }
      const key = keys[i - 1].split("=")[0];
      await page.keyboard.press(KEY_CODES[key] || key);
    }
    // The closing screen stands after the run.
    await untilKeyWait(page, keys.length + 1);
    const closing = await screenText(page);
    if (hasTextShots) {
      const want = fs.readFileSync(path.join(ref, "end.txt"), "utf8");
      check(closing === want, `closing screen text\n--- page\n${closing}\n--- korvex\n${want}`);
    }
    await page.close();
  }

  console.log("missing archive, then a local issue through the file picker");
  {
    const page = await browser.newPage();
    await page.goto(server.url + "?issue=missing/");
    await page.waitForFunction(() => window.korvexStatus && window.korvexStatus.error, null, { timeout: 10000 });
    const message = await page.evaluate(() => document.getElementById("message").textContent);
    check(/korvex1\.dat/.test(message) && /HTTP 404/.test(message), `message: ${message}`);
    check(await page.evaluate(() => document.getElementById("canvas").hidden), "the canvas is still shown");

    await page.setInputFiles("#picker", ["korvex1.dat", "korvex2.dat", "korvex3.dat"].map((f) => path.join(siteDir, "issue-b", f)));
    const ref = path.join(work, "0", "png");
    for (let i = 1; i <= 2; i++) {
      await untilKeyWait(page, i);
      const diff = await samePixels(page, server.url + path.relative(siteDir, path.join(ref, `000${i}.png`)));
      check(diff === "", `picked issue, key wait ${i}: ${diff}`);
      await page.keyboard.press("Digit2");
    }
    check(await page.evaluate(() => window.korvexStatus.error === null), "the message stayed");

    await page.setInputFiles("#picker", [path.join(siteDir, "issue-b", "korvex1.dat")]);
    const partial = await page.evaluate(() => document.getElementById("message").textContent);
    check(/korvex2\.dat, korvex3\.dat/.test(partial), `message for a partial pick: ${partial}`);
    await page.close();
  }
} finally {
  await browser.close();
  server.close();
  fs.rmSync(work, { recursive: true, force: true });
}

if (failures) {
  console.log(`browser tests: ${failures} failed`);
  process.exit(1);
}
console.log("browser tests: all passed");
