// SPDX-License-Identifier: MIT
// The page around the reader: fetches or reads the issue's three archive
// files, runs the reader (korvex-web.js, korvex-web.wasm) on them and gives
// it the page object it talks to: key events, sleeping, the canvas and the
// screen text. No framework, nothing from another site.
"use strict";

(() => {
  const ARCHIVES = ["korvex1.dat", "korvex2.dat", "korvex3.dat"];
  // The keys the reader uses: the browser does nothing else with them while
  // the canvas has focus.
  const READER_KEYS = new Set([
    "ArrowUp", "ArrowDown", "ArrowLeft", "ArrowRight", "Enter", "NumpadEnter", "Escape",
    "Digit1", "Digit2", "Digit3", "Numpad1", "Numpad2", "Numpad3", "Numpad4", "Numpad5",
    "Numpad6", "Numpad7", "Numpad8", "Numpad9", "Numpad0", "NumpadDecimal",
  ]);

  const canvas = document.getElementById("canvas");
  const screen = document.getElementById("screen");
  const message = document.getElementById("message");
  const text = document.getElementById("screen-text");
  const context2d = canvas.getContext("2d", { alpha: false });
  const image = context2d.createImageData(640, 400);

  // What tests and benchmarks read: key waits so far, whether the last
  // frame handed over has been painted, when the first frame was.
  // The times are performance.now() readings: the last key press, the
  // last frame painted.
  const status = { waits: 0, painted: true, firstFrameMs: null, lastKeyMs: null, lastPaintMs: null,
    ended: false, error: null };
  window.korvexStatus = status;

  let run = null; // the page object of the run in progress

  function showMessage(line) {
    message.textContent = line;
    message.hidden = false;
    canvas.hidden = true;
    status.error = line;
  }

  function clearMessage() {
    message.hidden = true;
    canvas.hidden = false;
    status.error = null;
  }

  // --- The canvas's size: 4:3, whole multiples of 640x480 device pixels
  // where one fits, else as large as fits.
  function fitCanvas() {
    const dpr = window.devicePixelRatio || 1;
    const w = screen.clientWidth, h = screen.clientHeight;
    const k = Math.floor(Math.min((w * dpr) / 640, (h * dpr) / 480));
    let cw, ch;
    if (k >= 1) {
      cw = (640 * k) / dpr;
      ch = (480 * k) / dpr;
    } else {
      cw = Math.min(w, (h * 4) / 3);
      ch = (cw * 3) / 4;
    }
    canvas.style.width = cw + "px";
    canvas.style.height = ch + "px";
  }
  window.addEventListener("resize", fitCanvas);
  new ResizeObserver(fitCanvas).observe(screen);
  fitCanvas();

  function toggleFullscreen() {
    if (document.fullscreenElement) document.exitFullscreen();
    else if (screen.requestFullscreen) screen.requestFullscreen().catch(() => {});
    canvas.focus();
  }
  document.getElementById("fullscreen").addEventListener("click", toggleFullscreen);

  // --- The page object one run of the reader talks to.
  function makePage() {
    const events = [];
    let wake = null, timer = null, paintPending = false, stopped = false;
    const page = {
      held: new Set(),
      push(code, down, flags) {
        if (stopped) return;
        events.push({ code, flags: (down ? 1 : 0) | flags });
        if (down) page.held.add(code);
        else page.held.delete(code);
        page.wake();
      },
      wake() {
        if (!wake) return;
        const w = wake;
        wake = null;
        clearTimeout(timer);
        w();
      },
      stop() {
        stopped = true;
        page.wake();
      },
      // --- Called by the reader.
      sleep(ms) {
        return new Promise((resolve) => {
          wake = resolve;
          if (ms >= 0) timer = setTimeout(() => page.wake(), ms);
        });
      },
      takeEvent: () => events.shift(),
      stopRequested: () => stopped,
      painted: () => !paintPending,
      present(pixels, width, height, border) {
        if (stopped) return;
        image.data.set(pixels);
        const rgb = "#" + border.toString(16).padStart(6, "0");
        if (!paintPending) {
          paintPending = true;
          status.painted = false;
          requestAnimationFrame(() => {
            paintPending = false;
            if (stopped) return;
            context2d.putImageData(image, 0, 0);
            screen.style.background = page.border;
            status.lastPaintMs = performance.now();
            if (status.firstFrameMs === null) status.firstFrameMs = status.lastPaintMs;
            status.painted = true;
          });
        }
        page.border = rgb;
      },
      keyWait(index, screenText, barRow) {
        if (stopped) return;
        showText(screenText, barRow);
        status.waits = index;
      },
    };
    return page;
  }

  // The screen's text in the live region: its 25 lines as drawn, the line
  // of the highlight bar marked.
  let shownText = null, shownBar = -1;
  function showText(screenText, barRow) {
    if (screenText === shownText && barRow === shownBar) return;
    shownText = screenText;
    shownBar = barRow;
    const lines = screenText.split("\n");
    if (barRow < 0 || barRow >= lines.length - 1) {
      text.textContent = screenText;
      return;
    }
    const mark = document.createElement("mark");
    mark.textContent = lines[barRow];
    text.replaceChildren(lines.slice(0, barRow).map((l) => l + "\n").join(""), mark,
      "\n" + lines.slice(barRow + 1).join("\n"));
  }

  function modifierFlags(e) {
    const m = (name) => (e.getModifierState && e.getModifierState(name)) || false;
    return (e.shiftKey ? 2 : 0) | (e.ctrlKey ? 4 : 0) | (e.altKey ? 8 : 0) |
      (m("NumLock") ? 16 : 0) | (m("CapsLock") ? 32 : 0);
  }

  // Keys reach the reader while the canvas (or nothing else) has focus.
  function forReader() {
    const a = document.activeElement;
    return a === canvas || a === document.body || a === null;
  }

  document.addEventListener("keydown", (e) => {
    if (e.code === "F11") {
      e.preventDefault();
      toggleFullscreen();
      return;
    }
    if (!run || !forReader()) return;
    if (document.activeElement === canvas && READER_KEYS.has(e.code)) e.preventDefault();
    if (e.repeat) return; // the reader's typematic repeats
    status.lastKeyMs = performance.now();
    run.push(e.code, true, modifierFlags(e));
  });
  document.addEventListener("keyup", (e) => {
    if (run && run.held.has(e.code)) run.push(e.code, false, modifierFlags(e));
  });
  window.addEventListener("blur", () => {
    if (run) for (const code of [...run.held]) run.push(code, false, 0);
  });

  // Touch keys: pressed while the finger is down.
  for (const b of document.querySelectorAll("#touch button")) {
    const code = b.dataset.code;
    const up = () => { if (run && run.held.has(code)) run.push(code, false, 0); };
    b.addEventListener("pointerdown", (e) => {
      e.preventDefault();
      if (run) run.push(code, true, 0);
    });
    b.addEventListener("pointerup", up);
    b.addEventListener("pointercancel", up);
    b.addEventListener("pointerleave", up);
    b.addEventListener("contextmenu", (e) => e.preventDefault());
  }

  // --- Running an issue: `files` (or a promise of it) maps each archive's
  // name to its bytes. The reader loads while the files come.
  async function start(files) {
    if (run) run.stop();
    const page = makePage();
    run = page;
    let module;
    const reader = createKorvex({ korvexPage: page }).catch((err) => {
      throw new Error(`Cannot start the reader (korvex-web.js, korvex-web.wasm): ${err.message || err}`);
    });
    [module, files] = await Promise.all([reader, files]);
    if (run !== page) return; // another issue came meanwhile
    clearMessage();
    status.waits = 0;
    status.ended = false;
    showText("", -1);
    for (const [name, bytes] of files) {
      const p = module._malloc(bytes.length || 1);
      module.HEAPU8.set(bytes, p);
      module.ccall("korvex_add_file", null, ["string", "number", "number"], [name, p, bytes.length]);
      module._free(p);
    }
    canvas.focus();
    const result = await module.ccall("korvex_run", "number", [], [], { async: true });
    if (run === page) status.ended = true;
    return result;
  }

  // The archives of the issue in `folder` (a URL of this site, ending in /),
  // fetched together; of those that fail, the first in archive order is
  // named, whichever answer came back first.
  async function fetchIssue(folder) {
    const settled = await Promise.allSettled(ARCHIVES.map(async (name) => {
      const url = new URL(name, folder);
      let response;
      try {
        response = await fetch(url);
      } catch (err) {
        throw new Error(`Cannot load ${url.pathname}: the request failed (${err.message}). ` +
          "Serve the page over HTTP, or open the issue's files with “Open issue…”.");
      }
      if (!response.ok) {
        throw new Error(`Cannot load ${url.pathname}: HTTP ${response.status}` +
          (response.statusText ? " " + response.statusText : "") + ".");
      }
      return new Uint8Array(await response.arrayBuffer());
    }));
    const failed = settled.find((s) => s.status === "rejected");
    if (failed) throw failed.reason;
    return new Map(ARCHIVES.map((name, i) => [name, settled[i].value]));
  }

  // The folder ?issue= names: relative to the page, on the same site.
  function issueFolder() {
    const param = new URLSearchParams(location.search).get("issue");
    if (param === null || param === "") return new URL("./", location.href);
    const url = new URL(param.endsWith("/") ? param : param + "/", location.href);
    if (url.origin !== location.origin) throw new Error(`?issue=${param} is not a folder of this site.`);
    return url;
  }

  // ?issue=PATH.zip: the issue as one zip file of the same site (korvex-zip.js).
  function issueZip() {
    const param = new URLSearchParams(location.search).get("issue");
    if (!param || !/\.zip$/i.test(param) || !window.korvexZip) return null;
    const url = new URL(param, location.href);
    if (url.origin !== location.origin) throw new Error(`?issue=${param} is not a file of this site.`);
    return url;
  }

  // A local issue: the three archive files among `fileList`, by name in any case.
  async function openLocal(fileList) {
    const zip = window.korvexZip && window.korvexZip.chosenZip(fileList);
    if (zip) return start(window.korvexZip.readLocal(zip)).catch((err) => showMessage(err.message));
    const chosen = new Map();
    for (const f of fileList) chosen.set(f.name.toLowerCase(), f);
    const missing = ARCHIVES.filter((n) => !chosen.has(n));
    if (missing.length) {
      showMessage(`The chosen files lack ${missing.join(", ")}: choose the issue's three archive files ` +
        `(${ARCHIVES.join(", ")}).`);
      return;
    }
    const files = new Map();
    try {
      for (const name of ARCHIVES) files.set(name, new Uint8Array(await chosen.get(name).arrayBuffer()));
      await start(files);
    } catch (err) {
      showMessage(err.message);
    }
  }
  window.korvexOpenLocal = openLocal;

  const picker = document.getElementById("picker");
  picker.addEventListener("change", () => {
    if (picker.files.length) openLocal(picker.files);
    picker.value = "";
  });
  screen.addEventListener("dragover", (e) => {
    e.preventDefault();
    screen.classList.add("dragging");
  });
  screen.addEventListener("dragleave", () => screen.classList.remove("dragging"));
  screen.addEventListener("drop", (e) => {
    e.preventDefault();
    screen.classList.remove("dragging");
    if (e.dataTransfer && e.dataTransfer.files.length) openLocal(e.dataTransfer.files);
  });

  (async () => {
    try {
      if (location.protocol === "file:" && !new URLSearchParams(location.search).has("issue")) {
        showMessage("Opened from a file: choose the issue's three archive files with “Open issue…” " +
          "or drop them here.");
        return;
      }
      const zip = issueZip();
      await start(zip ? window.korvexZip.fetchIssue(zip) : fetchIssue(issueFolder()));
    } catch (err) {
      showMessage(err.message);
    }
  })();
})();
