// SPDX-License-Identifier: MIT
// The page for phones, screen readers and publishers, in headless Chromium:
//   - at a phone, a tablet, a laptop and a desktop viewport the canvas and
//     the touch keys lie inside the viewport, with no layout shift; a touch
//     tour of taps and swipes shows the same screens as the same keys do
//     headless;
//   - keys that must neither scroll the page nor reach the reader;
//   - the announcements along a walk, and the accessibility tree;
//   - every fault and message case, each with its expected message; the
//     first frame while korvex2.dat and korvex3.dat are held back, and an
//     article from them once they come;
//   - "Read again", and the closing screen's blink drawn by the page alone;
//   - the address follows the reader, a reload comes back to the same
//     screen, and a hit of the search field opens the screen that
//     korvex --headless --open shows for it.
//
// node tests/web/page_test.mjs SITE_DIR ISSUE_DIR KORVEX PLAYWRIGHT_DIR
//   SITE_DIR   a site made by korvex-pack site
//   ISSUE_DIR  the same issue's archives under their plain names
import { execFileSync, spawnSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { launch, serve, untilKeyWait } from "./harness.mjs";

const [siteDir, issueDir, korvex, playwrightDir] = process.argv.slice(2);
if (!siteDir || !issueDir || !korvex || !playwrightDir) {
  console.error("usage: page_test.mjs SITE_DIR ISSUE_DIR KORVEX PLAYWRIGHT_DIR");
  process.exit(2);
}

let failures = 0;
function check(ok, what) {
  if (ok) return;
  failures++;
  console.log(`  FAIL ${what}`);
}
function row(...cells) {
  console.log("  | " + cells.join(" | ") + " |");
}

const work = fs.mkdtempSync(path.join(siteDir, "page-test-"));
const workRel = path.relative(siteDir, work);

// The screens of korvex --headless for a key script (from a position with
// `open`), as PNG files under the site, one a key wait.
const refs = new Map();
function shots(keys, open = "") {
  const id = `${open}|${keys}`;
  if (refs.has(id)) return refs.get(id);
  const dir = path.join(work, `ref-${refs.size}`);
  const args = ["--headless", "-C", issueDir, "--keys", keys, "--shots", dir];
  if (open) args.push("--open", open);
  if (keys) execFileSync(korvex, args, { stdio: ["ignore", "ignore", "inherit"] });
  else spawnSync(korvex, args, { stdio: "ignore" }); // stops at its first key wait (status 3)
  const files = fs.readdirSync(dir).sort().map((f) => `${workRel}/${path.basename(dir)}/${f}`);
  refs.set(id, files);
  return files;
}

async function canvasEquals(page, url) {
  return page.evaluate(async (shot) => {
    const blob = await (await fetch(shot)).blob();
    const bitmap = await createImageBitmap(blob, { colorSpaceConversion: "none", premultiplyAlpha: "none" });
    const off = new OffscreenCanvas(bitmap.width, bitmap.height);
    const c = off.getContext("2d");
    c.drawImage(bitmap, 0, 0);
    const want = c.getImageData(0, 0, bitmap.width, bitmap.height).data;
    const canvas = document.getElementById("canvas");
    const got = canvas.getContext("2d").getImageData(0, 0, canvas.width, canvas.height).data;
    let diff = 0;
    for (let i = 0; i < want.length; i++) if (want[i] !== got[i]) diff++;
    return diff === 0 ? "" : `${diff} bytes differ`;
  }, url);
}

// Holds, fails or replaces files of the site for the cases below.
let behaviour = () => false;
const held = [];
const server = await serve(siteDir, { route: (rel, req, res) => behaviour(rel, req, res) });
const browser = await launch(playwrightDir);

// The layout shifts a page has had, summed (set up before it loads).
const SHIFT_PROBE = () => {
  window.__shift = 0;
  new PerformanceObserver((list) => {
    for (const e of list.getEntries()) if (!e.hadRecentInput) window.__shift += e.value;
  }).observe({ type: "layout-shift", buffered: true });
};

async function newPage(options = {}, url = server.url, init = null) {
  const context = await browser.newContext({ viewport: { width: 1000, height: 800 }, ...options });
  await context.addInitScript(SHIFT_PROBE);
  if (init) await context.addInitScript(init);
  const page = await context.newPage();
  await page.goto(url);
  return page;
}
const close = (page) => page.context().close();

try {
  console.log("layout at four viewports (share: the canvas's height over the viewport's)");
  row("viewport", "size", "canvas CSS px", "share of height", "keys inside", "layout shift");
  const VIEWPORTS = [
    { name: "phone", viewport: { width: 390, height: 844 }, deviceScaleFactor: 3, isMobile: true, hasTouch: true, minShare: 0.3 },
    { name: "phone, landscape", viewport: { width: 844, height: 390 }, deviceScaleFactor: 3, isMobile: true, hasTouch: true, minShare: 0.7 },
    { name: "tablet", viewport: { width: 820, height: 1180 }, deviceScaleFactor: 2, isMobile: true, hasTouch: true, minShare: 0.45 },
    { name: "laptop", viewport: { width: 1366, height: 768 }, deviceScaleFactor: 1, minShare: 0.85 },
    { name: "desktop", viewport: { width: 1920, height: 1080 }, deviceScaleFactor: 1, minShare: 0.85 },
  ];
  for (const v of VIEWPORTS) {
    const { name, minShare, ...options } = v;
    const page = await newPage(options);
    await untilKeyWait(page, 1);
    await page.waitForTimeout(200);
    const m = await page.evaluate(() => {
      const r = (el) => el.getBoundingClientRect();
      const inside = (b) => b.left >= 0 && b.top >= 0 && b.right <= innerWidth + 0.5 && b.bottom <= innerHeight + 0.5;
      const c = r(document.getElementById("canvas"));
      const keys = [...document.querySelectorAll("#touch button")];
      const shown = keys.filter((k) => k.offsetParent !== null);
      return { w: c.width, h: c.height, canvasInside: inside(c), keys: shown.length,
        keysInside: shown.every((k) => inside(r(k))), shift: window.__shift, vh: innerHeight };
    });
    const share = m.h / m.vh;
    const touch = !!options.hasTouch;
    row(name, `${v.viewport.width}x${v.viewport.height}`, `${m.w.toFixed(0)}x${m.h.toFixed(0)}`,
      share.toFixed(2), touch ? `${m.keysInside} (${m.keys})` : "no keys", m.shift.toFixed(3));
    check(m.canvasInside, `${name}: the canvas is outside the viewport`);
    check(Math.abs(m.w / m.h - 4 / 3) < 0.02, `${name}: the canvas is not 4:3`);
    check(share >= minShare, `${name}: the canvas takes ${share.toFixed(2)} of the height`);
    check(touch ? m.keys === 9 && m.keysInside : m.keys === 0, `${name}: touch keys ${m.keys}, inside ${m.keysInside}`);
    check(m.shift === 0, `${name}: layout shift ${m.shift}`);
    await close(page);
  }

  console.log("a touch tour: taps and swipes against the same keys headless");
  {
    const page = await newPage(VIEWPORTS[0]);
    const cdp = await page.context().newCDPSession(page);
    const ref = shots("2 Down Down Enter Down Up Esc Right Esc");
    const box = async () => page.evaluate(() => {
      const r = document.getElementById("canvas").getBoundingClientRect();
      return { x: r.left, y: r.top, w: r.width, h: r.height };
    });
    const rowY = (b, r) => b.y + ((r + 0.5) / 25) * b.h;
    const swipe = async (dx, dy) => {
      const b = await box();
      const x = b.x + b.w / 2, y = b.y + b.h / 2;
      await cdp.send("Input.dispatchTouchEvent", { type: "touchStart", touchPoints: [{ x, y }] });
      for (let i = 1; i <= 5; i++)
        await cdp.send("Input.dispatchTouchEvent", { type: "touchMove", touchPoints: [{ x: x + (dx * i) / 5, y: y + (dy * i) / 5 }] });
      await cdp.send("Input.dispatchTouchEvent", { type: "touchEnd", touchPoints: [] });
    };
    const steps = [
      ["tap the 2 key", () => page.tap('#touch [data-code="Digit2"]'), 2],
      ["tap menu row 9 (the bar on row 7)", async () => { const b = await box(); await page.touchscreen.tap(b.x + b.w / 2, rowY(b, 9)); }, 4],
      ["tap row 9 again: opens it", async () => { const b = await box(); await page.touchscreen.tap(b.x + b.w / 2, rowY(b, 9)); }, 5],
      ["swipe up: the next page", () => swipe(0, -120), 6],
      ["swipe down: the page before", () => swipe(0, 120), 7],
      ["tap the Esc key", () => page.tap('#touch [data-code="Escape"]'), 8],
      ["swipe left: the next menu page", () => swipe(-150, 0), 9],
    ];
    await untilKeyWait(page, 1);
    row("gesture", "key wait", "canvas against --headless --shots");
    for (const [what, act, wait] of steps) {
      await act();
      await untilKeyWait(page, wait);
      const diff = await canvasEquals(page, server.url + ref[wait - 1]);
      row(what, wait, diff || "equal");
      check(diff === "", `${what}: ${diff}`);
    }
    await close(page);
  }

  console.log("keys that must not scroll the page or reach the reader");
  {
    const page = await newPage();
    await untilKeyWait(page, 1);
    await page.keyboard.press("Digit2");
    await untilKeyWait(page, 2);
    const state = () => page.evaluate(() => ({ scroll: scrollY, waits: korvexStatus.waits,
      focus: document.activeElement.id || document.activeElement.tagName.toLowerCase(),
      kind: korvexStatus.screen.kind, page: korvexStatus.screen.page, bar: korvexStatus.screen.barRow,
      line: !document.getElementById("focus-line").hidden }));
    const focus = (sel) => page.evaluate((s) => s === "body" ? document.activeElement.blur() : document.querySelector(s).focus(), sel);
    // Each: where the focus is, the key, then what must hold.
    const CASES = [
      { focus: "#canvas", key: "PageDown", want: (b, a) => a.bar === b.bar && a.kind === "menu", says: "menu: nothing moves" },
      { focus: "#canvas", key: "Space", want: (b, a) => a.bar === b.bar, says: "menu: nothing moves" },
      { focus: "#canvas", key: "End", want: (b, a) => a.bar === b.bar, says: "nothing moves" },
      { focus: "#canvas", key: "Tab", want: (b, a) => a.waits === b.waits && a.focus !== "canvas" && a.line, says: "focus leaves, the reader gets nothing, the line shows" },
      { focus: "body", key: "ArrowDown", want: (b, a) => a.bar === b.bar + 1 && a.focus === "canvas", says: "the bar moves, the focus is back" },
      { focus: "#fill", key: "ArrowUp", want: (b, a) => a.bar === b.bar - 1 && a.focus === "canvas", says: "the bar moves, the focus is back" },
      { focus: "#canvas", key: "Enter", want: (b, a) => a.kind === "article" && a.page === 1, says: "the article opens" },
      { focus: "#canvas", key: "PageDown", want: (b, a) => a.page === 2, says: "article: the next page" },
      { focus: "#canvas", key: "PageUp", want: (b, a) => a.page === 1, says: "article: the page before" },
      { focus: "#canvas", key: "Space", want: (b, a) => a.page === 2, says: "article: the next page" },
      { focus: "#canvas", key: "Home", want: (b, a) => a.page === 2, says: "nothing moves" },
      { focus: "#canvas", key: "ArrowUp", want: (b, a) => a.page === 1, says: "article: the page before" },
    ];
    row("focus", "key", "scrolled", "expected", "result");
    for (const c of CASES) {
      await page.evaluate(() => scrollTo(0, 0));
      await focus(c.focus);
      await page.waitForTimeout(50);
      const before = await state();
      await page.keyboard.press(c.key);
      await page.waitForTimeout(c.key === "Tab" ? 300 : 0);
      if (c.key !== "Tab") await untilKeyWait(page, before.waits + 1).catch(() => {});
      await page.waitForFunction(() => korvexStatus.painted);
      const after = await state();
      // (Tab may scroll the newly focused element into view: the browser's
      // own focus navigation.)
      const ok = (after.scroll === 0 || c.key === "Tab") && c.want(before, after);
      row(c.focus, c.key, after.scroll, c.says, ok ? "ok" : JSON.stringify(after));
      check(ok, `${c.focus} ${c.key}: ${JSON.stringify(before)} -> ${JSON.stringify(after)}`);
    }
    await close(page);
  }

  console.log("announcements along a walk");
  {
    const page = await newPage();
    const WALK = [
      ["(start)", "", /^CHOOSE MACHiNE SPEED: 1\. SHiT SLOW PC, NO FADiNG\n2\. BETTER PC, FAST FADiNG\n3\. ULTRAKOOL K-RAD PC$/],
      ["prompt: 2", "Digit2", /^How to read this magazine, row 2 of 10, KORVEX #1 - EDITORIAL$/],
      ["bar down", "ArrowDown", /^Keys, detail levels and fades, row 3 of 10, KORVEX #1 - EDITORIAL$/],
      ["page turn", "ArrowRight", /^The code page and the Hungarian letters, row 6 of 17, THE WORKSHOP: MAKING AN ISSUE$/],
      ["back a page", "ArrowLeft", /^Keys, detail levels and fades, row 3 of 10, KORVEX #1 - EDITORIAL$/],
      ["article", "Enter", /^Keys, detail levels and fades, page 1 of \d+\.\n\S/],
      ["its next page", "ArrowDown", /^Keys, detail levels and fades, page 2 of \d+\.\n\S/],
      ["back to the menu", "Escape", /^Keys, detail levels and fades, row 3 of 10, KORVEX #1 - EDITORIAL$/],
    ];
    row("step", "announcement (first line)", "characters", "result");
    for (const [i, [what, key, want]] of WALK.entries()) {
      if (key) await page.keyboard.press(key);
      await untilKeyWait(page, i + 1);
      const said = await page.evaluate(() => document.getElementById("announce").textContent);
      const ok = want.test(said) && !/[─-▟]/.test(said);
      row(what, said.split("\n")[0], said.length, ok ? "ok" : "FAIL");
      check(ok, `${what}: ${JSON.stringify(said)}`);
    }
    // The live region stands outside anything that collapses; the menu's
    // rows are a list with the bar's marked; the canvas is an application
    // with a name and a focus ring.
    const a11y = await page.evaluate(() => {
      const live = document.getElementById("announce");
      const canvas = document.getElementById("canvas");
      canvas.focus();
      return {
        liveInDetails: !!live.closest("details"), polite: live.getAttribute("aria-live"),
        current: [...document.querySelectorAll("#rows li[aria-current=true]")].map((li) => li.textContent),
        items: document.querySelectorAll("#rows li").length,
        outline: getComputedStyle(canvas).outlineStyle,
      };
    });
    check(!a11y.liveInDetails && a11y.polite === "polite", "the live region is inside the details or not polite");
    check(a11y.current.length === 1 && a11y.current[0] === "Keys, detail levels and fades", `marked rows ${a11y.current}`);
    check(a11y.items === 11, `the list has ${a11y.items} rows`); // 10 titles and the second heading
    check(a11y.outline !== "none", "no focus ring on the canvas");
    const cdp = await page.context().newCDPSession(page);
    const { nodes } = await cdp.send("Accessibility.getFullAXTree");
    const app = nodes.find((n) => n.role && n.role.value === "application");
    check(app && /magazine/i.test(app.name && app.name.value), "the accessibility tree has no named application");
    const listItems = nodes.filter((n) => n.role && n.role.value === "listitem");
    check(listItems.length >= 10, `the accessibility tree has ${listItems.length} list items`);
    row("accessibility tree", `application "${app && app.name.value.slice(0, 30)}…"`, `${listItems.length} list items`, "");
    await close(page);
  }

  console.log("faults and messages");
  {
    const k1 = fs.readFileSync(path.join(issueDir, "korvex1.dat"));
    const folder = (name, files) => {
      const dir = path.join(work, name);
      fs.mkdirSync(dir, { recursive: true });
      for (const f of ["korvex1.dat", "korvex2.dat", "korvex3.dat"])
        fs.writeFileSync(path.join(dir, f), files[f] || fs.readFileSync(path.join(issueDir, f)));
      return `?issue=${workRel}/${name}/`;
    };
    let seed = 7;
    const random = Buffer.alloc(k1.length, 0).map(() => (seed = (seed * 1103515245 + 12345) & 0x7fffffff) >> 16);
    const html = Buffer.from("<!doctype html><title>Not found</title><p>This host sends this page for every missing file.</p>");
    fs.mkdirSync(path.join(work, "mag"));
    for (const f of fs.readdirSync(siteDir)) if (fs.statSync(path.join(siteDir, f)).isFile()) fs.copyFileSync(path.join(siteDir, f), path.join(work, "mag", f));
    const not = (re) => (rel) => re.test(rel);
    const CASES = [
      { name: "korvex1.dat cut short", query: folder("cut", { "korvex1.dat": k1.subarray(0, 300) }), where: "faults", want: /korvex1\.dat: item 200/ },
      { name: "korvex1.dat random bytes", query: folder("random", { "korvex1.dat": random }), where: "faults", want: /korvex1\.dat: item/ },
      { name: "korvex1.dat zero bytes", query: folder("zero", { "korvex1.dat": Buffer.alloc(0) }), where: "faults", want: /korvex1\.dat: item 200/ },
      { name: "korvex2.dat a host's HTML page", query: folder("html", { "korvex2.dat": html }), where: "faults", want: /korvex2\.dat: the server sent a web page/ },
      { name: "korvex3.dat missing (404)", query: "", where: "faults", fail: not(/^\/korvex3\./), want: /korvex3\.dat could not be loaded: the server answered HTTP 404/ },
      { name: "korvex1.dat never answers", query: "", where: "message", hang: not(/^\/korvex1\./), timeout: 2000, want: /korvex1\.dat did not arrive within 2 seconds: the server does not answer/ },
      { name: "korvex-web.wasm missing", query: "", where: "message", fail: not(/\.wasm$/), want: /korvex-web\.wasm could not be loaded: the server answered HTTP 404/ },
      { name: "korvex-web.js missing", query: "", where: "message", fail: not(/^\/korvex-web\.[0-9a-f]+\.js$/), want: /The reader's script \(korvex-web\.js\) could not be loaded/ },
      { name: "korvex-page.js missing", query: "", where: "message", fail: not(/^\/korvex-page\./), want: /korvex-page\.js\) could not be loaded/ },
      // The finder comes only when the search needs it: none of its files
      // before, and a plain line in the hits when it is missing.
      { name: "korvex-find.wasm missing", query: "", where: "hits", fail: not(/^\/korvex-find\.[0-9a-f]+\.wasm$/), want: /^The search and the links to pages are not available: korvex-find\.wasm could not be loaded: the server answered HTTP 404/ },
      { name: "korvex-find.js missing", query: "", where: "hits", fail: not(/^\/korvex-find\.[0-9a-f]+\.js$/), want: /^The search and the links to pages are not available: korvex-find\.js could not be loaded from the server/ },
      { name: "a folder without its slash", path: `${workRel}/mag`, where: "frame", want: /./ },
      { name: "no script runs", query: "", where: "noscript", js: false, want: /allow JavaScript for this site/ },
      { name: "renamed local files", query: "", where: "picked", want: /./ },
    ];
    row("case", "where", "message", "result");
    for (const c of CASES) {
      const asked = [];
      behaviour = (rel, req, res) => {
        asked.push(rel);
        if (c.fail && c.fail(rel)) { res.writeHead(404).end("not found"); return true; }
        if (c.hang && c.hang(rel)) { held.push(res); return true; }
        if (c.path && rel === `/${c.path}`) { // a host that serves the folder's page without a redirect
          res.writeHead(200, { "Content-Type": "text/html" }).end(fs.readFileSync(path.join(work, "mag", "index.html")));
          return true;
        }
        return false;
      };
      const init = c.timeout ? `window.KORVEX_TIMEOUT_MS = ${c.timeout};` : null;
      const page = await newPage(c.js === false ? { javaScriptEnabled: false } : {},
        server.url + (c.path || "") + (c.query || ""), init);
      let got = "";
      try {
        if (c.where === "faults") {
          // The reader loads korvex1.dat's items after the prompt.
          await untilKeyWait(page, 1);
          if (c.name.startsWith("korvex1")) await page.keyboard.press("Digit2");
          await page.waitForFunction(() => !document.getElementById("faults").hidden, null, { timeout: 10000 });
          got = await page.evaluate(() => document.getElementById("faults").textContent);
        } else if (c.where === "message") {
          await page.waitForFunction(() => !document.getElementById("message").hidden, null, { timeout: 10000 });
          got = await page.evaluate(() => document.getElementById("message").textContent);
        } else if (c.where === "hits") {
          await untilKeyWait(page, 1);
          const early = asked.filter((r) => /korvex-find/.test(r));
          await page.fill("#search-field", "modem");
          await page.waitForFunction(() => !document.getElementById("hits").hidden, null, { timeout: 10000 });
          got = await page.evaluate(() => document.getElementById("hits").textContent);
          if (early.length) got += ` [asked for before the search: ${early.join(", ")}]`;
        } else if (c.where === "noscript") {
          got = await page.evaluate(() => document.querySelector("body noscript").textContent);
          got += (await page.isVisible("#loading")) ? " [the loading line shows]" : "";
        } else if (c.where === "frame") {
          await untilKeyWait(page, 1);
          got = `first frame at ${new URL(page.url()).pathname}`;
        } else if (c.where === "picked") {
          await untilKeyWait(page, 1);
          const renamed = ["korvex1 (1).dat", "korvex2.dat", "korvex3(2).dat"].map((n, i) => ({
            name: n, mimeType: "application/octet-stream",
            buffer: fs.readFileSync(path.join(issueDir, `korvex${i + 1}.dat`)) }));
          await page.setInputFiles("#picker", renamed);
          await page.waitForFunction(() => korvexStatus.runs >= 1 && korvexStatus.waits >= 1 && korvexStatus.error === null);
          await page.keyboard.press("Digit2");
          await untilKeyWait(page, 2);
          const diff = await canvasEquals(page, server.url + shots("2 Esc")[1]);
          got = diff ? `menu: ${diff}` : "the issue runs";
          check(diff === "", `renamed files: ${diff}`);
        }
      } catch (err) {
        got = `(nothing: ${err.message.split("\n")[0]})`;
      }
      const ok = c.want.test(got) && !/\[(the loading line shows|asked for before the search)/.test(got);
      row(c.name, c.where, got.replace(/\s+/g, " ").slice(0, 150), ok ? "ok" : "FAIL");
      check(ok, `${c.name}: ${got}`);
      while (held.length) held.pop().destroy();
      await close(page);
    }
    behaviour = () => false;
  }

  console.log("the first frame before korvex2.dat and korvex3.dat have come");
  {
    const waiting = [];
    behaviour = (rel, req, res) => {
      if (!/^\/korvex[23]\./.test(rel)) return false;
      waiting.push(() => { behaviour = () => false; server.handle(req, res); });
      return true;
    };
    const page = await newPage();
    await untilKeyWait(page, 1);
    check(waiting.length === 2, `${waiting.length} archives held back at the first frame`);
    await page.keyboard.press("Digit2");
    await untilKeyWait(page, 2);
    await page.keyboard.press("Enter"); // "How to read this magazine", item 105, in korvex3.dat
    await page.waitForTimeout(1500);
    const before = await page.evaluate(() => korvexStatus.waits);
    check(before === 2, `the article opened before its archive came (key wait ${before})`);
    for (const w of waiting.splice(0)) w();
    await untilKeyWait(page, 3);
    const diff = await canvasEquals(page, server.url + shots("2 Enter Esc Esc")[2]);
    row("held back", "first frame and menu shown", "the article once they come", diff || "equal");
    check(diff === "", `the article after the wait: ${diff}`);
    await close(page);
  }

  console.log("Read again; the closing screen's blink");
  {
    const page = await newPage({}, server.url, "window.KORVEX_BLINK_IDLE_MS = 3000;");
    await untilKeyWait(page, 1);
    await page.keyboard.press("Digit1");
    await untilKeyWait(page, 2);
    await page.keyboard.press("Escape");
    await page.waitForFunction(() => korvexStatus.ended && !document.getElementById("again").hidden);
    const b0 = await page.evaluate(() => ({ blinks: korvexStatus.blinks, presents: korvexStatus.presents }));
    await page.waitForTimeout(1200);
    const b1 = await page.evaluate(() => ({ blinks: korvexStatus.blinks, presents: korvexStatus.presents }));
    row("closing screen, 1.2 s", `${b1.blinks - b0.blinks} blink phases drawn by the page`, `${b1.presents - b0.presents} frames from the reader`);
    check(b1.blinks - b0.blinks >= 5 && b1.presents === b0.presents, `blink ${JSON.stringify([b0, b1])}`);
    // Without input the blink comes to rest (nothing runs), and input wakes it.
    await page.waitForFunction(() => korvexStatus.blinkResting, null, { timeout: 6000 });
    const rest0 = await page.evaluate(() => korvexStatus.blinks);
    await page.waitForTimeout(500);
    const rest1 = await page.evaluate(() => korvexStatus.blinks);
    await page.mouse.move(20, 20);
    await page.waitForTimeout(500);
    const woken = await page.evaluate(() => korvexStatus.blinks);
    row("no input for 3 s", `${rest1 - rest0} phases in 0.5 s`, `after a mouse move: ${woken - rest1}`);
    check(rest1 === rest0 && woken > rest1, `the blink at rest ${rest0} ${rest1} ${woken}`);
    await page.click("#again");
    await page.waitForFunction(() => korvexStatus.runs === 2 && korvexStatus.waits === 1 && korvexStatus.painted);
    const diff = await canvasEquals(page, server.url + shots("2 Esc")[0]);
    row("Read again", "the prompt", diff || "equal");
    check(diff === "", `read again: ${diff}`);
    await page.keyboard.press("Digit2");
    await untilKeyWait(page, 2);
    const menu = await canvasEquals(page, server.url + shots("2 Esc")[1]);
    check(menu === "", `the menu after reading again: ${menu}`);
    await close(page);
  }
  console.log("the address follows the reader; a reload comes back; a search hit opens its screen");
  {
    const page = await newPage();
    await untilKeyWait(page, 1);
    const length = await page.evaluate(() => history.length);
    const keys = ["Digit2", "ArrowDown", "Enter", "ArrowDown"];
    for (const [i, k] of keys.entries()) {
      await page.keyboard.press(k);
      await untilKeyWait(page, i + 2);
    }
    const where = spawnSync(korvex, ["--headless", "-C", issueDir, "--keys", "2 Down Enter Down", "--where"],
      { encoding: "utf8" }).stdout.match(/^position: (.*)$/m)[1];
    const hash = decodeURIComponent(new URL(page.url()).hash);
    row("key walk", "2 Down Enter Down", `address #…${hash}`, `korvex --where: ${where}`);
    check(hash === `#${where}`, `the address ${hash}, korvex --where ${where}`);
    check(await page.evaluate(() => history.length) === length, "the walk pushed history entries");
    const walked = shots("2 Down Enter Down Esc Esc")[4];
    check(await canvasEquals(page, server.url + walked) === "", "the walk's screen");
    await page.reload();
    await page.waitForFunction(() => korvexStatus.waits >= 1 && korvexStatus.painted);
    const again = await canvasEquals(page, server.url + walked);
    row("reload", hash, "the same screen", again || "equal");
    check(again === "", `after the reload: ${again}`);
    const opened = await canvasEquals(page, server.url + shots("", where)[0]);
    check(opened === "", `after the reload against --open: ${opened}`);

    const found = execFileSync(korvex, ["--find", "modem", "-C", issueDir], { encoding: "utf8" })
      .split("\n").filter(Boolean).map((l) => l.split("\t")[0]);
    await page.fill("#search-field", "modem");
    await page.waitForFunction((n) => document.querySelectorAll("#hits a").length === n, found.length);
    const listed = await page.evaluate(() => [...document.querySelectorAll("#hits a")].map((a) => a.dataset.position));
    const heard = await page.evaluate(() => document.getElementById("announce").textContent);
    row("search “modem”", `${listed.length} hits`, `heard: ${heard}`, "");
    check(JSON.stringify(listed) === JSON.stringify(found), `hits ${listed} against korvex --find ${found}`);
    check(heard === `${found.length} pages hold “modem”.`, `heard ${heard}`);
    const runs = await page.evaluate(() => korvexStatus.runs);
    await page.click(`#hits a[data-position="${found[1]}"]`);
    await page.waitForFunction((r) => korvexStatus.runs === r + 1 && korvexStatus.waits >= 1 && korvexStatus.painted, runs);
    const hit = await canvasEquals(page, server.url + shots("", found[1])[0]);
    row("click hit 2", found[1], "against korvex --headless --open", hit || "equal");
    check(hit === "", `the hit's screen: ${hit}`);
    check(decodeURIComponent(new URL(page.url()).hash) === `#${found[1]}`, "the address after the hit");
    // The run goes on live from there.
    await page.keyboard.press("Escape");
    await untilKeyWait(page, 2);
    const menu = await canvasEquals(page, server.url + shots("Esc Esc", found[1])[1]);
    check(menu === "", `Esc after the hit: ${menu}`);
    // A position the issue lacks is refused beside the canvas, and the issue starts.
    await page.goto(server.url + "#2/172:9");
    await page.waitForFunction(() => korvexStatus.waits >= 1 && !document.getElementById("hits").hidden);
    const said = await page.evaluate(() => document.getElementById("hits").textContent);
    row("address #2/172:9", "refused", said, "");
    check(/has 3 pages/.test(said), `refused position: ${said}`);
    await close(page);
  }
} finally {
  await browser.close();
  server.close();
  fs.rmSync(work, { recursive: true, force: true });
}

if (failures) {
  console.log(`page tests: ${failures} failed`);
  process.exit(1);
}
console.log("page tests: all passed");
