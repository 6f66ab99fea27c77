// SPDX-License-Identifier: MIT
// What the browser tests and benchmarks share: a static file server on
// 127.0.0.1, Debian's Chromium through playwright-core, and the page's
// status (window.korvexStatus, set by korvex-page.js).
import fs from "node:fs";
import http from "node:http";
import path from "node:path";
import { createRequire } from "node:module";
import zlib from "node:zlib";

const TYPES = {
  ".html": "text/html; charset=utf-8",
  ".js": "text/javascript; charset=utf-8",
  ".mjs": "text/javascript; charset=utf-8",
  ".wasm": "application/wasm",
  ".png": "image/png",
  ".txt": "text/plain; charset=utf-8",
};

// Serves `root` on 127.0.0.1 at a free port; resolves to { url, close }.
// Options: `route(rel, req, res)` answers a request itself when it returns
// true (to hold a file back, fail it or send something else); `gzip`
// compresses what the client accepts so, as a web host would.
export function serve(root, { route = null, gzip = false } = {}) {
  const base = path.resolve(root);
  const files = (req, res) => {
    const rel = decodeURIComponent(new URL(req.url, "http://x").pathname);
    let file = path.join(base, rel);
    if (!file.startsWith(base)) {
      res.writeHead(403).end();
      return;
    }
    if (rel.endsWith("/")) file = path.join(file, "index.html");
    fs.readFile(file, (err, data) => {
      if (err) {
        res.writeHead(404, { "Content-Type": "text/plain" }).end("not found");
        return;
      }
      const headers = {
        "Content-Type": TYPES[path.extname(file)] || "application/octet-stream",
        "Cache-Control": "no-store",
      };
      if (gzip && /\bgzip\b/.test(req.headers["accept-encoding"] || "")) {
        data = zlib.gzipSync(data, { level: 9 });
        headers["Content-Encoding"] = "gzip";
      }
      headers["Content-Length"] = data.length;
      res.writeHead(200, headers).end(data);
    });
  };
  const server = http.createServer((req, res) => {
    const rel = decodeURIComponent(new URL(req.url, "http://x").pathname);
    if (route && route(rel, req, res)) return;
    files(req, res);
  });
  return new Promise((resolve) => {
    server.listen(0, "127.0.0.1", () => {
      const { port } = server.address();
      resolve({ url: `http://127.0.0.1:${port}/`, handle: files, close: () => { server.closeAllConnections(); server.close(); } });
    });
  });
}

// Launches headless Chromium; `playwrightDir` is where npm put playwright-core.
export async function launch(playwrightDir) {
  const require = createRequire(path.join(path.resolve(playwrightDir), "noop.js"));
  const { chromium } = require("playwright-core");
  const args = ["--disable-gpu", "--disable-background-networking", "--disable-component-update",
    "--disable-sync", "--no-first-run"];
  if (process.getuid && process.getuid() === 0) args.push("--no-sandbox");
  return chromium.launch({ executablePath: "/usr/bin/chromium", headless: true, args });
}

// Key names of korvex's key scripts to KeyboardEvent.code.
export const KEY_CODES = {
  "1": "Digit1", "2": "Digit2", "3": "Digit3", Up: "ArrowUp", Down: "ArrowDown",
  Left: "ArrowLeft", Right: "ArrowRight", Enter: "Enter", Esc: "Escape",
  KP8: "Numpad8", KP2: "Numpad2", KPEnter: "NumpadEnter",
};

// Waits until the program waits for key `n` and its screen has been painted.
export async function untilKeyWait(page, n, timeout = 30000) {
  await page.waitForFunction(
    (k) => window.korvexStatus && window.korvexStatus.waits >= k && window.korvexStatus.painted,
    n, { timeout, polling: 20 });
  const waits = await page.evaluate(() => window.korvexStatus.waits);
  if (waits !== n) throw new Error(`expected key wait ${n}, the page is at ${waits}`);
}
