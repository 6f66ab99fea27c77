// SPDX-License-Identifier: MIT
// A shelf in headless Chromium: the sample issue and two starter issues (the
// second given as a zip, with a word no other article holds). A search for
// that word finds exactly its text page, from the shelf's index and from an
// issue's reader page; its screen link shows the reader there; every text
// page passes axe-core with no violation; and the reader page's file picker
// and ?issue=PATH.zip read a table of zips as korvex reads them.
//
// node tests/web/shelf_test.mjs NATIVE_BUILD WEB_SITE PLAYWRIGHT_DIR AXE_DIR
//   NATIVE_BUILD  the native build (korvex, korvex-pack, magazine/)
//   WEB_SITE      the web build's site folder (the reader's page)
//   AXE_DIR       where npm put axe-core
import { execFileSync, spawnSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { launch, serve, untilKeyWait } from "./harness.mjs";

const [native, webSite, playwrightDir, axeDir] = process.argv.slice(2);
if (!axeDir) {
  console.error("usage: shelf_test.mjs NATIVE_BUILD WEB_SITE PLAYWRIGHT_DIR AXE_DIR");
  process.exit(2);
}
const korvex = path.join(native, "korvex");
const pack = path.join(native, "korvex-pack");
const WORD = "quokkaflute";

let failures = 0;
function check(ok, what) {
  if (ok) return;
  failures++;
  console.log(`  FAIL ${what}`);
}

const work = fs.mkdtempSync(path.join(os.tmpdir(), "korvex-shelf-"));
const out = path.join(work, "shelf");
const issues = path.join(work, "issues");
const run = (file, args) => execFileSync(file, args, { encoding: "utf8", stdio: ["ignore", "pipe", "inherit"] });

// --- The shelf.
for (const name of ["first", "second"]) {
  run(pack, ["new", path.join(work, "src", name)]);
}
fs.writeFileSync(path.join(work, "src", "second", "articles", "001.txt"),
  `A second issue\n\nOnly this article speaks of the ${WORD},\na wind instrument of the far south: a Flöte.\n`);
for (const name of ["first", "second"]) run(pack, ["build", path.join(work, "src", name), path.join(issues, name)]);
run(pack, ["zip", path.join(issues, "second"), path.join(issues, "second.zip")]);
run(pack, ["shelf", out, path.join(native, "magazine"), path.join(issues, "first"),
  path.join(issues, "second.zip"), "--web", webSite]);

// --- Zips, as the zip table of the native tests has them.
const CRC = new Uint32Array(256).map((_, n) => {
  let c = n;
  for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});
const crc32 = (b) => { let c = ~0; for (const x of b) c = CRC[(c ^ x) & 255] ^ (c >>> 8); return ~c >>> 0; };
function makeZip(entries) {
  const parts = [], central = [];
  let offset = 0;
  for (const e of entries) {
    const name = Buffer.from(e.name);
    const size = e.declared ?? e.data.length;
    const head = (isCentral) => {
      const h = Buffer.alloc(isCentral ? 46 : 30);
      let at = 0;
      const u16 = (v) => { h.writeUInt16LE(v, at); at += 2; };
      const u32 = (v) => { h.writeUInt32LE(v >>> 0, at); at += 4; };
      u32(isCentral ? 0x02014b50 : 0x04034b50);
      if (isCentral) u16(20);
      u16(20); u16(0); u16(0); u16(0); u16(0x2021); u32(crc32(e.data)); u32(size); u32(size);
      u16(name.length); u16(0);
      if (isCentral) { u16(0); u16(0); u16(0); u32(0); u32(offset); }
      return Buffer.concat([h, name]);
    };
    const local = Buffer.concat([head(false), e.data]);
    central.push(head(true));
    parts.push(local);
    offset += local.length;
  }
  const dir = Buffer.concat(central);
  const end = Buffer.alloc(22);
  end.writeUInt32LE(0x06054b50, 0);
  end.writeUInt16LE(entries.length, 8);
  end.writeUInt16LE(entries.length, 10);
  end.writeUInt32LE(dir.length, 12);
  end.writeUInt32LE(offset, 16);
  return Buffer.concat([...parts, dir, end]);
}
const archive = (n) => fs.readFileSync(path.join(native, "magazine", `korvex${n}.dat`));
const sample = (name, nfo) => {
  const e = [1, 2, 3].map((n) => ({ name: name(`korvex${n}.dat`), data: archive(n) }));
  if (nfo) e.push({ name: name("KORVEX.NFO"), data: Buffer.from("about\r\n") });
  return e;
};
const same = (n) => n;
const ZIPS = [
  ["flat", () => makeZip(sample(same))],
  ["in_a_folder", () => makeZip(sample((n) => "ISSUE7/" + n))],
  ["upper_case_names", () => makeZip(sample((n) => n.toUpperCase()))],
  ["nfo_inside", () => makeZip(sample((n) => "k/" + n, true))],
  ["missing_archive", () => makeZip(sample(same).slice(0, 2))],
  ["the_same_archive_twice", () => makeZip([...sample(same), { name: "copy/KORVEX2.DAT", data: archive(2) }])],
  ["a_name_that_climbs_out", () => makeZip(sample((n) => "issue/../../" + n))],
  ["truncated", () => { const z = makeZip(sample(same)); return z.subarray(0, Math.floor(z.length * 2 / 3)); }],
  ["a_zip_bomb", () => { const e = sample(same); e[1].declared = 0xfffffff0; return makeZip(e); }],
  ["deflated", () => fs.readFileSync(path.join(issues, "second.zip"))],
];
fs.mkdirSync(path.join(out, "zips"));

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
    let diff = 0;
    for (let i = 0; i < want.length; i++) if (want[i] !== got[i]) diff++;
    return diff === 0 ? "" : `${diff} bytes differ`;
  }, url);
}

// korvex's menu from a zip, or its refusal line without "korvex: PATH: ".
function nativeZip(file) {
  const shot = file.replace(/\.zip$/, ".png");
  const r = spawnSync(korvex, ["--headless", "-C", file, "--keys", "2", "--screenshot", shot], { encoding: "utf8" });
  const line = r.stderr.split("\n").find((l) => l.startsWith(`korvex: ${file}: `));
  return line ? { refusal: line.slice(`korvex: ${file}: `.length) } : { shot };
}

async function search(page, words) {
  await page.waitForFunction(() => window.korvexShelfSearch && window.korvexShelfSearch.ready, null, { timeout: 15000 });
  await page.fill("#shelf-query", words);
  await page.press("#shelf-query", "Enter");
  await page.waitForFunction((w) => window.korvexShelfSearch.query === w, words, { timeout: 15000 });
  return page.evaluate(() => window.korvexShelfSearch);
}

const server = await serve(out);
const browser = await launch(playwrightDir);
// The screen links need korvex --open and a page that opens the address's
// position (it calls the reader's korvex_open).
const pageOpens = fs.readdirSync(webSite).filter((f) => f.endsWith(".js") && f !== "korvex-web.js")
  .some((f) => fs.readFileSync(path.join(webSite, f), "utf8").includes("korvex_open"));
const hasOpen = run(korvex, ["--help"]).includes("--open") && pageOpens;
try {
  console.log("search from the shelf's index");
  let page = await browser.newPage();
  await page.goto(server.url + "index.html");
  check(await page.locator("img[src$='/cover.png']").count() === 3, "three covers on the index");
  let found = await search(page, WORD);
  check(found.hits.length === 1 && found.hits[0].url === "/second/text/1.html",
    `one hit, the second issue's article 1: ${JSON.stringify(found.hits)}`);
  const screen = found.hits[0] && found.hits[0].pages.map((p) => p.screen).find(Boolean);
  check(screen === "/second/index.html#2/1:1", `the hit's screen link: ${screen}`);
  console.log(`  answered in ${found.lastMs.toFixed(1)} ms`);
  check((await page.locator("#shelf-results a.screen").count()) >= 1, "the result shows its screen link");
  check(await page.locator("#shelf-results > li > a").first().textContent() === "How this issue was made",
    "the hit names the article");
  check(await page.locator("#shelf-results mark").first().textContent() === WORD, "the word is marked");
  // Case and accents folded, the start of a word, every word of the query.
  const QUERIES = [
    ["QuokkaFlute", ["/second/text/1.html"]],
    ["quokka", ["/second/text/1.html"]],
    ["okkaflute", []],
    ["FLOTE", ["/second/text/1.html"]],
    ["flöte wind", ["/second/text/1.html"]],
    [`${WORD} nosuchwordanywhere`, []],
  ];
  for (const [query, want] of QUERIES) {
    const got = (await search(page, query)).hits.map((h) => h.url);
    check(JSON.stringify(got) === JSON.stringify(want), `"${query}": ${JSON.stringify(got)}`);
  }
  await page.close();

  console.log("search from an issue's reader page");
  page = await browser.newPage();
  await page.goto(server.url + "first/index.html");
  found = await search(page, WORD);
  check(found.hits.length === 1 && found.hits[0].url === "/second/text/1.html",
    `from the first issue's page: ${JSON.stringify(found.hits)}`);
  await page.close();

  console.log("the hit's screen");
  if (!hasOpen) {
    console.log("  skipped: this korvex has no --open, or the reader's page opens no position from its address");
  } else {
    page = await browser.newPage({ viewport: { width: 1000, height: 800 } });
    await page.goto(server.url + screen.slice(1));
    await untilKeyWait(page, 1);
    const shot = path.join(out, "zips", "screen.png");
    spawnSync(korvex, ["--headless", "-C", path.join(issues, "second.zip"), "--open", "2/1:1", "--screenshot", shot]);
    check(await samePixels(page, server.url + "zips/screen.png") === "", "the screen link's canvas");
    await page.close();
  }

  console.log("every text page against axe-core");
  const texts = [];
  for (const issue of fs.readdirSync(out)) {
    const dir = path.join(out, issue, "text");
    if (fs.existsSync(dir)) for (const f of fs.readdirSync(dir)) texts.push(`${issue}/text/${f}`);
  }
  texts.push("index.html");
  page = await browser.newPage();
  let audited = 0;
  for (const rel of texts) {
    await page.goto(server.url + rel);
    await page.addScriptTag({ path: path.join(axeDir, "node_modules", "axe-core", "axe.min.js") });
    const violations = await page.evaluate(async () => (await window.axe.run(document)).violations
      .map((v) => `${v.id}: ${v.nodes.length} nodes`));
    check(violations.length === 0, `${rel}: ${violations.join("; ")}`);
    audited++;
  }
  console.log(`  ${audited} pages audited`);
  await page.close();

  console.log("zips in the picker and as ?issue=");
  for (const [name, make] of ZIPS) {
    const file = path.join(out, "zips", `${name}.zip`);
    fs.writeFileSync(file, make());
    const want = nativeZip(file);
    for (const how of ["picker", "url"]) {
      page = await browser.newPage({ viewport: { width: 1000, height: 800 } });
      if (how === "picker") {
        await page.goto(server.url + "first/index.html");
        await untilKeyWait(page, 1);
        await page.setInputFiles("#picker", file);
      } else {
        await page.goto(server.url + `first/index.html?issue=../zips/${name}.zip`);
      }
      if (want.refusal) {
        await page.waitForFunction(() => window.korvexStatus.error, null, { timeout: 10000 });
        const message = await page.evaluate(() => window.korvexStatus.error);
        check(message === `${name}.zip: ${want.refusal}`, `${name} (${how}): ${message} against ${want.refusal}`);
      } else {
        await page.waitForFunction(() => window.korvexStatus.waits >= 1 && !window.korvexStatus.error, null, { timeout: 10000 });
        // The picker starts a new run: wait for its prompt, then the menu.
        await page.waitForTimeout(50);
        await untilKeyWait(page, 1);
        await page.keyboard.press("Digit2");
        await untilKeyWait(page, 2);
        const diff = await samePixels(page, server.url + `zips/${name}.png`);
        check(diff === "", `${name} (${how}): the menu against korvex: ${diff}`);
      }
      await page.close();
    }
  }
} finally {
  await browser.close();
  server.close();
  fs.rmSync(work, { recursive: true, force: true });
}

if (failures) {
  console.log(`shelf tests: ${failures} failed`);
  process.exit(1);
}
console.log("shelf tests: all passed");
