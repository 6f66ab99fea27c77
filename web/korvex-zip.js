// SPDX-License-Identifier: MIT
// An issue as one zip file in the browser: the three archive files (and
// KORVEX.NFO) at the zip's top or in one folder of it, names matched in any
// case, read from the zip's central directory and inflated by the browser's
// own DecompressionStream. Refused as korvex refuses them, with one line
// that names the zip and the entry: a damaged zip, an archive held twice or
// in two folders, a name that climbs out of the folder, an entry larger than
// an issue's file can be.
"use strict";

(() => {
  const ARCHIVES = ["korvex1.dat", "korvex2.dat", "korvex3.dat"];
  const INFO = "korvex.nfo";
  const MAX_ENTRY_BYTES = 32 * 1024 * 1024;

  const CRC_TABLE = new Uint32Array(256);
  for (let n = 0; n < 256; n++) {
    let c = n;
    for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    CRC_TABLE[n] = c >>> 0;
  }
  function crc32(bytes) {
    let c = 0xffffffff;
    for (let i = 0; i < bytes.length; i++) c = CRC_TABLE[(c ^ bytes[i]) & 0xff] ^ (c >>> 8);
    return (c ^ 0xffffffff) >>> 0;
  }

  function isZip(bytes) {
    return bytes.length >= 4 && bytes[0] === 0x50 && bytes[1] === 0x4b &&
      ((bytes[2] === 3 && bytes[3] === 4) || (bytes[2] === 5 && bytes[3] === 6));
  }

  // An entry's name in parts, or null when it climbs out of the zip's folder.
  function nameParts(name) {
    if (name === "" || name[0] === "/" || name[0] === "\\" || /^[A-Za-z]:/.test(name)) return null;
    const parts = [];
    for (const part of name.split(/[/\\]/)) {
      if (part === "..") return null;
      if (part !== "" && part !== ".") parts.push(part);
    }
    return parts;
  }

  async function inflate(data, expected) {
    const stream = new Blob([data]).stream().pipeThrough(new DecompressionStream("deflate-raw"));
    const reader = stream.getReader();
    const out = new Uint8Array(expected);
    let at = 0;
    for (;;) {
      const { done, value } = await reader.read();
      if (done) break;
      if (at + value.length > expected) {
        reader.cancel();
        throw new Error("unpacks to more than its stated size");
      }
      out.set(value, at);
      at += value.length;
    }
    if (at !== expected) throw new Error("unpacks to less than its stated size");
    return out;
  }

  function entryName(bytes, at, length, flags) {
    return new TextDecoder(flags & 0x800 ? "utf-8" : "ibm866").decode(bytes.subarray(at, at + length));
  }

  // The entries as the zip's directory lists them; null without a directory
  // (a zip cut short), when they are read from their own headers instead.
  function* directoryEntries(bytes, view, end, fail) {
    const count = view.getUint16(end + 10, true);
    let at = view.getUint32(end + 16, true);
    for (let n = 0; n < count; n++) {
      if (at + 46 > bytes.length || view.getUint32(at, true) !== 0x02014b50) fail("not a zip or damaged: the zip's directory is cut short");
      const flags = view.getUint16(at + 8, true);
      const nameLength = view.getUint16(at + 28, true);
      const local = view.getUint32(at + 42, true);
      const entry = { flags, method: view.getUint16(at + 10, true), crc: view.getUint32(at + 16, true),
        packed: view.getUint32(at + 20, true), size: view.getUint32(at + 24, true),
        name: entryName(bytes, at + 46, nameLength, flags) };
      at += 46 + nameLength + view.getUint16(at + 30, true) + view.getUint16(at + 32, true);
      entry.start = () => {
        if (local + 30 > bytes.length || view.getUint32(local, true) !== 0x04034b50) fail(`${entry.name}: damaged: its header is missing`);
        return local + 30 + view.getUint16(local + 26, true) + view.getUint16(local + 28, true);
      };
      yield entry;
    }
  }

  function* localEntries(bytes, view, fail) {
    let at = 0;
    while (at + 4 <= bytes.length && view.getUint32(at, true) === 0x04034b50) {
      if (at + 30 > bytes.length) fail("not a zip or damaged: Truncated ZIP file header");
      const flags = view.getUint16(at + 6, true);
      const nameLength = view.getUint16(at + 26, true);
      const start = at + 30 + nameLength + view.getUint16(at + 28, true);
      if (start > bytes.length) fail("not a zip or damaged: Truncated ZIP file header");
      const entry = { flags, method: view.getUint16(at + 8, true), crc: view.getUint32(at + 14, true),
        packed: view.getUint32(at + 18, true), size: view.getUint32(at + 22, true),
        name: entryName(bytes, at + 30, nameLength, flags), start: () => start };
      if (flags & 8) fail(`${entry.name}: damaged: its sizes follow its data, and the zip's directory is missing`);
      yield entry;
      at = start + entry.packed;
    }
    if (at < bytes.length && at + 4 <= bytes.length && view.getUint32(at, true) !== 0x02014b50) {
      fail("not a zip or damaged: the zip's directory is missing");
    }
  }

  // The issue's files in `bytes`, the zip called `zipName`: a Map of the
  // lower-case names to their bytes, or an Error with the refusal line.
  async function readIssue(bytes, zipName) {
    const fail = (line) => { throw new Error(`${zipName}: ${line}`); };
    if (!isZip(bytes)) fail("cannot be read as a zip: Unrecognized archive format");
    const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
    // The end record: within the last 64 KiB and 22 bytes.
    let end = -1;
    for (let i = bytes.length - 22; i >= Math.max(0, bytes.length - 22 - 65535); i--) {
      if (view.getUint32(i, true) === 0x06054b50) { end = i; break; }
    }
    const entries = end >= 0 ? directoryEntries(bytes, view, end, fail) : localEntries(bytes, view, fail);
    const found = new Map();
    for (const entry of entries) {
      const { name, method, crc, packed, size } = entry;
      const parts = nameParts(name);
      if (!parts) fail(`${name}: the name climbs out of the zip's folder`);
      if (parts.length === 0 || name.endsWith("/")) continue;
      const file = parts[parts.length - 1].toLowerCase();
      if (!ARCHIVES.includes(file) && file !== INFO) continue;
      const folder = parts.slice(0, -1).map((p) => p.toLowerCase() + "/").join("");
      if (found.has(file)) fail(`${name}: ${file} a second time (the first is ${found.get(file).name})`);
      if (size > MAX_ENTRY_BYTES) fail(`${name}: declared as ${size} bytes, more than an issue's file can be`);
      const start = entry.start();
      if (start + packed > bytes.length) fail(`${name}: damaged: Truncated ZIP file data`);
      const data = bytes.subarray(start, start + packed);
      let content;
      try {
        if (method === 0) {
          if (packed !== size) throw new Error("its sizes disagree");
          content = data.slice();
        } else if (method === 8) {
          content = await inflate(data, size);
        } else {
          throw new Error(`packed by method ${method}, which only deflate and stored zips use`);
        }
      } catch (err) {
        fail(`${name}: damaged: ${err.message}`);
      }
      if (crc32(content) !== crc) fail(`${name}: damaged: ZIP bad CRC`);
      found.set(file, { name, folder, content });
    }
    let first = null;
    for (const a of ARCHIVES) {
      const f = found.get(a);
      if (!f) fail(`holds no ${a} (an issue's zip holds korvex1.dat, korvex2.dat and korvex3.dat, at its top or in one folder)`);
      if (!first) first = f;
      if (f.folder !== first.folder) fail(`${f.name}: not in the folder of ${first.name} (an issue's archives are in one folder)`);
    }
    return new Map(ARCHIVES.map((a) => [a, found.get(a).content]));
  }

  // A zip fetched from this site (?issue=PATH.zip).
  async function fetchIssue(url) {
    let response;
    try {
      response = await fetch(url);
    } catch (err) {
      throw new Error(`Cannot load ${url.pathname}: the request failed (${err.message}).`);
    }
    if (!response.ok) {
      throw new Error(`Cannot load ${url.pathname}: HTTP ${response.status}` +
        (response.statusText ? " " + response.statusText : "") + ".");
    }
    return readIssue(new Uint8Array(await response.arrayBuffer()), url.pathname.split("/").pop());
  }

  // The zip among files chosen or dropped, if one is.
  function chosenZip(fileList) {
    return [...fileList].find((f) => f.name.toLowerCase().endsWith(".zip")) || null;
  }

  async function readLocal(file) {
    return readIssue(new Uint8Array(await file.arrayBuffer()), file.name);
  }

  window.korvexZip = { isZip, readIssue, fetchIssue, chosenZip, readLocal };
})();
