// SPDX-License-Identifier: MIT
// The page around the reader: takes the issue's three archive files as the
// page's first script requests them (or reads them from the reader's own
// disk), runs the reader (korvex-web.js, korvex-web.wasm) on them and gives
// it the page object it talks to: key events, taps and swipes, sleeping,
// the canvas, the announcements. No framework, nothing from another site.
"use strict";

(() => {
  window.korvexPageRan = true;
  const ARCHIVES = ["korvex1.dat", "korvex2.dat", "korvex3.dat"];
  // The keys the reader uses, and the keys that would scroll the page: the
  // browser does nothing else with them while the reader has the keys.
  const READER_KEYS = new Set([
    "ArrowUp", "ArrowDown", "ArrowLeft", "ArrowRight", "Enter", "NumpadEnter", "Escape",
    "Digit1", "Digit2", "Digit3", "Numpad1", "Numpad2", "Numpad3", "Numpad4", "Numpad5",
    "Numpad6", "Numpad7", "Numpad8", "Numpad9", "Numpad0", "NumpadDecimal",
    "PageUp", "PageDown", "Home", "End", "Space",
  ]);
  // Keys that take focus back to the reader from a button or the page.
  const RECLAIM_KEYS = new Set(["ArrowUp", "ArrowDown", "ArrowLeft", "ArrowRight", "Escape",
    "Digit1", "Digit2", "Digit3", "PageUp", "PageDown"]);

  const $ = (id) => document.getElementById(id);
  const canvas = $("canvas"), screen = $("screen"), message = $("message"), text = $("screen-text");
  const loading = $("loading"), focusLine = $("focus-line"), again = $("again"), faults = $("faults");
  const announce = $("announce"), rowsList = $("rows");
  const context2d = canvas.getContext("2d", { alpha: false });
  // The closing screen's blinking part, over the screen's canvas.
  const blinker = document.createElement("canvas");
  blinker.id = "blink";
  blinker.hidden = true;
  blinker.setAttribute("aria-hidden", "true");
  screen.append(blinker);
  const blinkContext = blinker.getContext("2d", { alpha: false });
  const BLINK_IDLE_MS = window.KORVEX_BLINK_IDLE_MS || 10000;
  let lastInputMs = 0, wakeBlink = null;
  for (const type of ["pointermove", "pointerdown", "keydown", "focusin", "wheel"]) {
    document.addEventListener(type, () => {
      lastInputMs = performance.now();
      if (wakeBlink) wakeBlink();
    }, { passive: true, capture: true });
  }
  function placeBlinker() {
    if (!blinker.dataset.rect) return;
    const [x, y, w, h] = blinker.dataset.rect.split(" ").map(Number);
    const c = canvas.getBoundingClientRect(), sc = screen.getBoundingClientRect();
    const sx = c.width / 640, sy = c.height / 400;
    Object.assign(blinker.style, { left: `${c.left - sc.left + x * sx}px`, top: `${c.top - sc.top + y * sy}px`,
      width: `${w * sx}px`, height: `${h * sy}px` });
  }
  const image = context2d.createImageData(640, 400);
  const loads = window.korvexLoads || { files: {}, folderError: null };

  // What tests and benchmarks read: key waits so far (of this run), runs
  // so far, whether the last frame handed over has been painted, when the
  // first frame was; the screen as the reader last described it.
  const status = { waits: 0, runs: 0, painted: true, firstFrameMs: null, lastKeyMs: null,
    lastPaintMs: null, ended: false, error: null, screen: null, faults: [], blinks: 0, presents: 0 };
  window.korvexStatus = status;

  let run = null; // the page object of the run in progress

  function showMessage(line) {
    message.textContent = line;
    message.hidden = false;
    canvas.hidden = true;
    loading.hidden = true;
    status.error = line;
  }

  function clearMessage() {
    message.hidden = true;
    canvas.hidden = false;
    status.error = null;
  }

  // Lines about the issue's files, beside the canvas: what the reader
  // reports as damaged, and archives that could not be had.
  function addFault(line) {
    if (status.faults.includes(line)) return;
    status.faults.push(line);
    if (faults.hidden) {
      faults.replaceChildren();
      const p = document.createElement("p");
      p.textContent = "This issue's files are damaged or incomplete, so some of it cannot be " +
        "shown as it was made. The reader goes on with what it has:";
      faults.append(p, document.createElement("ul"));
      faults.hidden = false;
      requestAnimationFrame(() => window.korvexFit());
    }
    const li = document.createElement("li");
    li.textContent = line;
    faults.querySelector("ul").append(li);
  }

  function clearFaults() {
    status.faults = [];
    faults.hidden = true;
    faults.replaceChildren();
  }

  // --- The canvas's size (korvexFit, index.html) and the Fill choice.
  new ResizeObserver(() => {
    window.korvexFit();
    placeBlinker();
  }).observe(screen);
  const fill = $("fill");
  fill.setAttribute("aria-pressed", String(document.documentElement.dataset.fill === "true"));
  fill.addEventListener("click", () => {
    const on = document.documentElement.dataset.fill !== "true";
    document.documentElement.dataset.fill = String(on);
    fill.setAttribute("aria-pressed", String(on));
    try { localStorage.setItem("korvex-fill", String(on)); } catch (e) { /* not kept */ }
    window.korvexFit();
  });

  function toggleFullscreen() {
    if (document.fullscreenElement) document.exitFullscreen();
    else if (screen.requestFullscreen) screen.requestFullscreen().catch(() => {});
    canvas.focus();
  }
  $("fullscreen").addEventListener("click", toggleFullscreen);

  // --- Focus: a line says when keys do not reach the reader.
  function updateFocusLine() {
    focusLine.hidden = !run || canvas.hidden || document.activeElement === canvas;
  }
  canvas.addEventListener("focus", updateFocusLine);
  canvas.addEventListener("blur", updateFocusLine);
  document.addEventListener("focusin", updateFocusLine);
  focusLine.addEventListener("click", () => canvas.focus());

  // --- Keys the page presses for a tap or a swipe: one at each key wait,
  // so that none is lost to a full keyboard buffer.
  let queued = [];
  function pressQueued() {
    if (!run || !queued.length || !run.atWait) return;
    const code = queued.shift();
    run.atWait = false;
    run.push(code, true, 0);
    run.push(code, false, 0);
  }
  function queueKeys(codes) {
    if (!run) return;
    queued = codes.slice();
    pressQueued();
  }

  // --- The page object one run of the reader talks to.
  function makePage() {
    const events = [];
    let wake = null, timer = null, paintPending = false, stopped = false, blinkTimer = 0;
    const files = new Map(); // archive name -> promise of bytes (or null: cannot be had)
    const stopBlink = () => {
      clearTimeout(blinkTimer);
      blinkTimer = 0;
      wakeBlink = null;
      blinker.hidden = true;
    };
    const page = {
      held: new Map(), // key pressed -> the code sent for it
      atWait: false,
      files,
      push(code, down, flags) {
        if (stopped) return;
        events.push({ code, flags: (down ? 1 : 0) | flags });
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
        stopBlink();
        page.wake();
        for (const r of page.fileWaiters) r(-1);
      },
      fileWaiters: new Set(),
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
        stopBlink();
        status.presents++;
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
            if (status.firstFrameMs === null) {
              status.firstFrameMs = status.lastPaintMs;
              loading.hidden = true;
            }
            status.painted = true;
          });
        }
        page.border = rgb;
      },
      keyWait(index, info) {
        if (stopped) return;
        showScreen(info);
        followAddress(info.position);
        status.waits = index;
        page.atWait = true;
        pressQueued();
      },
      // The closing screen's blink: its looks, shown in turn by the page.
      phases: [],
      blinkPhase(index, pixels, width, height) {
        const d = new ImageData(width, height);
        d.data.set(pixels);
        page.phases[index] = d;
      },
      blink(count, firstMs, periodMs) {
        const phases = page.phases.slice(0, count);
        // Only the part that changes is drawn again, on a small canvas over
        // the screen's: the browser repaints that part alone.
        let x0 = 640, y0 = 400, x1 = -1, y1 = -1;
        const a = phases[0].data;
        for (const phase of phases.slice(1)) {
          const b = phase.data;
          for (let i = 0; i < a.length; i += 4) {
            if (a[i] === b[i] && a[i + 1] === b[i + 1] && a[i + 2] === b[i + 2]) continue;
            const x = (i >> 2) % 640, y = Math.floor((i >> 2) / 640);
            x0 = Math.min(x0, x); x1 = Math.max(x1, x); y0 = Math.min(y0, y); y1 = Math.max(y1, y);
          }
        }
        if (x1 < 0) return;
        const w = x1 - x0 + 1, h = y1 - y0 + 1;
        blinker.width = w;
        blinker.height = h;
        blinker.dataset.rect = [x0, y0, w, h].join(" ");
        placeBlinker();
        // After BLINK_IDLE_MS without input the screen stands still as the
        // reader left it (nothing then runs at all); input wakes the blink.
        const start = performance.now();
        let k = 0;
        lastInputMs = start;
        const step = () => {
          if (performance.now() - lastInputMs > BLINK_IDLE_MS && k % count === 0) {
            blinker.hidden = true;
            blinkTimer = 0;
            status.blinkResting = true;
            wakeBlink = () => {
              wakeBlink = null;
              status.blinkResting = false;
              const now = performance.now();
              k = Math.ceil((now - start - firstMs) / periodMs);
              blinkTimer = setTimeout(step, Math.max(0, start + firstMs + k * periodMs - now));
              k--;
            };
            return;
          }
          k++;
          status.blinks++;
          blinkContext.putImageData(phases[k % count], -x0, -y0, x0, y0, w, h);
          blinker.hidden = false;
          blinkTimer = setTimeout(step, Math.max(0, start + firstMs + k * periodMs - performance.now()));
        };
        blinkTimer = setTimeout(step, firstMs);
      },
      // An archive file the reader opens: its length once it has come, or
      // -1 when it cannot be had.
      async awaitFile(name) {
        const p = files.get(name.toLowerCase());
        if (!p || stopped) return -1;
        const bytes = await Promise.race([p, new Promise((r) => {
          page.fileWaiters.add(r);
        })]);
        if (stopped || bytes === -1 || !bytes) return -1;
        return bytes.length;
      },
      fileBytes(name) {
        return page.arrived.get(name.toLowerCase());
      },
      arrived: new Map(),
      fault(line) {
        addFault(line);
      },
      runStarted() {
        status.runs++;
        status.waits = 0;
        status.ended = false;
        stopBlink();
        again.hidden = true;
      },
      runEnded(code) {
        status.ended = true;
        status.exitStatus = code;
        again.hidden = false;
      },
    };
    return page;
  }

  // --- What the screen says: the live region's announcement, the menu's
  // rows as a list, the "Screen text" panel.
  let shownText = null, shownBar = -1;
  function showScreen(info) {
    status.screen = info;
    if (announce.textContent !== info.announcement) announce.textContent = info.announcement;
    const items = info.kind === "menu" ? info.rows.filter((r) => r.title !== "") : [];
    rowsList.replaceChildren(...items.map((r) => {
      const li = document.createElement("li");
      li.textContent = r.opens ? r.title : r.title + " (opens nothing)";
      li.dataset.row = r.row;
      if (r.row === info.barRow) li.setAttribute("aria-current", "true");
      return li;
    }));
    if (info.text === shownText && info.barRow === shownBar) return;
    shownText = info.text;
    shownBar = info.barRow;
    const lines = info.text.split("\n");
    if (info.barRow < 0 || info.barRow >= lines.length - 1) {
      text.textContent = info.text;
      return;
    }
    const mark = document.createElement("mark");
    mark.textContent = lines[info.barRow];
    text.replaceChildren(lines.slice(0, info.barRow).map((l) => l + "\n").join(""), mark,
      "\n" + lines.slice(info.barRow + 1).join("\n"));
  }

  // The keys that take the bar to menu row `row`, or open it when the bar
  // is there already.
  function keysToRow(row) {
    const info = status.screen;
    if (!info || info.kind !== "menu" || !info.rows.some((r) => r.row === row)) return [];
    if (row === info.barRow) return ["Enter"];
    const n = Math.abs(row - info.barRow);
    return new Array(n).fill(row > info.barRow ? "ArrowDown" : "ArrowUp");
  }
  rowsList.addEventListener("click", (e) => {
    const li = e.target.closest("li");
    if (li) queueKeys(keysToRow(Number(li.dataset.row)));
  });

  function modifierFlags(e) {
    const m = (name) => (e.getModifierState && e.getModifierState(name)) || false;
    return (e.shiftKey ? 2 : 0) | (e.ctrlKey ? 4 : 0) | (e.altKey ? 8 : 0) |
      (m("NumLock") ? 16 : 0) | (m("CapsLock") ? 32 : 0);
  }

  // The key the reader gets for a browser key: in an article PageDown and
  // Space page on as Down does, PageUp back as Up.
  function readerCode(code) {
    if (status.screen && status.screen.kind === "article") {
      if (code === "PageDown" || code === "Space") return "ArrowDown";
      if (code === "PageUp") return "ArrowUp";
    }
    return code;
  }

  function isTextField(el) {
    return el && (el.tagName === "INPUT" && el.type !== "file" && el.type !== "button" ||
      el.tagName === "TEXTAREA" || el.isContentEditable);
  }

  document.addEventListener("keydown", (e) => {
    if (e.code === "F11") {
      e.preventDefault();
      toggleFullscreen();
      return;
    }
    if (!run || canvas.hidden || isTextField(e.target)) return;
    const a = document.activeElement;
    if (a !== canvas) {
      // From the page or a button, the reader's own keys take the focus
      // back (Enter and Space stay the button's, Tab moves on).
      const onPage = a === document.body || a === null;
      if (!(onPage ? READER_KEYS.has(e.code) : RECLAIM_KEYS.has(e.code))) return;
      canvas.focus();
    }
    if (e.code === "Tab") return; // leaves the canvas; never the reader's
    if (READER_KEYS.has(e.code)) e.preventDefault();
    if (e.repeat) return; // the reader's typematic repeats
    if (e.metaKey || (e.ctrlKey && e.code !== "KeyC")) return; // the browser's shortcuts
    const code = readerCode(e.code);
    status.lastKeyMs = performance.now();
    queued = [];
    run.held.set(e.code, code);
    run.atWait = false;
    run.push(code, true, modifierFlags(e));
  });
  document.addEventListener("keyup", (e) => {
    if (!run || !run.held.has(e.code)) return;
    const code = run.held.get(e.code);
    run.held.delete(e.code);
    run.push(code, false, modifierFlags(e));
  });
  window.addEventListener("blur", () => {
    if (!run) return;
    for (const code of run.held.values()) run.push(code, false, 0);
    run.held.clear();
  });

  // Touch keys: pressed while the finger is down.
  for (const b of document.querySelectorAll("#touch button")) {
    const code = b.dataset.code;
    const up = () => {
      if (run && run.held.has("touch:" + code)) {
        run.held.delete("touch:" + code);
        run.push(code, false, 0);
      }
    };
    b.addEventListener("pointerdown", (e) => {
      e.preventDefault();
      if (!run) return;
      queued = [];
      run.held.set("touch:" + code, code);
      run.atWait = false;
      run.push(code, true, 0);
    });
    b.addEventListener("pointerup", up);
    b.addEventListener("pointercancel", up);
    b.addEventListener("pointerleave", up);
    b.addEventListener("contextmenu", (e) => e.preventDefault());
  }

  // Taps and swipes on the canvas. At the menu a tap on a row moves the bar
  // there, a tap on the bar's row opens it; a swipe left or right turns the
  // menu's page, up or down pages an article.
  const SWIPE_PX = 30, TAP_PX = 12;
  let gesture = null;
  canvas.style.touchAction = "none";
  canvas.addEventListener("pointerdown", (e) => {
    // A mouse click that gives the canvas the focus does only that.
    if (e.pointerType === "mouse" && document.activeElement !== canvas) return;
    gesture = { id: e.pointerId, x: e.clientX, y: e.clientY, t: performance.now() };
  });
  canvas.addEventListener("pointercancel", () => { gesture = null; });
  canvas.addEventListener("pointerup", (e) => {
    if (!gesture || gesture.id !== e.pointerId || !run || !status.screen) return;
    const dx = e.clientX - gesture.x, dy = e.clientY - gesture.y;
    gesture = null;
    const kind = status.screen.kind;
    if (Math.abs(dx) < TAP_PX && Math.abs(dy) < TAP_PX) {
      const r = canvas.getBoundingClientRect();
      const row = Math.floor(((e.clientY - r.top) / r.height) * 25);
      if (kind === "menu") queueKeys(keysToRow(row));
      return;
    }
    if (Math.abs(dx) >= SWIPE_PX && Math.abs(dx) > Math.abs(dy) * 1.5 && kind === "menu") {
      queueKeys([dx < 0 ? "ArrowRight" : "ArrowLeft"]);
    } else if (Math.abs(dy) >= SWIPE_PX && Math.abs(dy) > Math.abs(dx) * 1.5 && kind === "article") {
      queueKeys([dy < 0 ? "ArrowDown" : "ArrowUp"]);
    }
  });

  // "Read again": the closing screen's key.
  again.addEventListener("click", () => {
    if (!run) return;
    run.push("Enter", true, 0);
    run.push("Enter", false, 0);
    canvas.focus();
  });

  // --- Loading: a line with the progress of what the first frame needs.
  function showProgress() {
    if (status.firstFrameMs !== null || status.error) return;
    const needed = ["korvex-web.wasm", "korvex1.dat"].map((n) => loads.files[n]).filter(Boolean);
    const total = needed.reduce((s, l) => s + (l.total || 0), 0);
    const got = needed.reduce((s, l) => s + l.loaded, 0);
    loading.textContent = total > 0
      ? `Loading the issue… ${Math.min(100, Math.round((got * 100) / total))}%`
      : "Loading the issue…";
    setTimeout(showProgress, 100);
  }

  // An archive that is an HTML page: a host's answer for a file it lacks.
  function looksLikeHtml(bytes) {
    const head = new TextDecoder().decode(bytes.subarray(0, 64)).trimStart().toLowerCase();
    return head.startsWith("<!doctype") || head.startsWith("<html");
  }

  // --- Running an issue. `sources` maps each archive's name (lower case) to
  // a promise of its bytes. The first run starts once korvex1.dat has come;
  // the others are awaited where the reader opens them.
  let issue = null; // { module, sources, added } of the issue in memory

  // The page of a new run over the issue's files.
  function newRun(sources) {
    if (run) run.stop();
    const page = makePage();
    run = page;
    queued = [];
    for (const [name, p] of sources) {
      page.files.set(name, p.then((bytes) => {
        page.arrived.set(name, bytes);
        return bytes;
      }, (err) => {
        if (run === page && name !== "korvex1.dat") addFault(err.message);
        return -1;
      }));
    }
    return page;
  }

  function addFile(name, bytes) {
    if (issue.added.has(name)) return;
    issue.added.add(name);
    const m = issue.module, p = m._malloc(bytes.length || 1);
    m.HEAPU8.set(bytes, p);
    m.ccall("korvex_add_file", null, ["string", "number", "number"], [name, p, bytes.length]);
    m._free(p);
  }

  // All three archives in the reader's memory, for the functions that read
  // the whole issue (find, positions); those that cannot be had are left out.
  async function addAllArchives() {
    const mine = issue;
    for (const [name, p] of mine.sources) {
      const bytes = await p.catch(() => null);
      if (bytes && issue === mine) addFile(name, bytes);
    }
    return issue === mine;
  }

  // The finder (korvex-find.js and korvex-find.wasm, a program of its own
  // beside the reader): checking a position, the keys that reach it, and
  // find, over all three archives. The first frame does not wait for it: it
  // is fetched the first time an address names a position or the search
  // field is used, compiled once, and made once for each issue.
  let finderCode = null;
  function finderModule() {
    if (!finderCode) {
      const names = loads.names || {};
      const script = names["korvex-find.js"] || "./korvex-find.js";
      const wasm = names["korvex-find.wasm"] || "./korvex-find.wasm";
      const unavailable = (what) => new Error(`The search and the links to pages are not available: ${what}. ` +
        "Reload the page to try again.");
      finderCode = Promise.all([
        new Promise((resolve, reject) => {
          const tag = document.createElement("script");
          tag.src = script;
          tag.onload = () => (typeof createKorvexFind === "function" ? resolve()
            : reject(unavailable("korvex-find.js is not the finder's script")));
          tag.onerror = () => reject(unavailable("korvex-find.js could not be loaded from the server"));
          document.head.append(tag);
        }),
        fetch(wasm).then((response) => {
          if (!response.ok) {
            throw unavailable(`korvex-find.wasm could not be loaded: the server answered HTTP ${response.status}`);
          }
          return response.arrayBuffer();
        }, (err) => {
          throw unavailable(`korvex-find.wasm could not be loaded (${err.message || err})`);
        }).then((bytes) => WebAssembly.compile(bytes)),
      ]).then((both) => both[1]);
      finderCode.catch(() => { finderCode = null; }); // asked for again next time
    }
    return finderCode;
  }

  // The finder over this issue's three archives (those that can be had); null
  // when another issue came meanwhile. Rejects with a plain line when the
  // finder cannot be loaded.
  function issueFinder() {
    const mine = issue;
    if (!mine.finder) {
      mine.finder = (async () => {
        const code = await finderModule();
        const m = await createKorvexFind({
          instantiateWasm(imports, done) {
            WebAssembly.instantiate(code, imports).then((instance) => done(instance, code));
            return {};
          },
        });
        for (const [name, p] of mine.sources) {
          const bytes = await p.catch(() => null);
          if (!bytes) continue;
          const at = m._malloc(bytes.length || 1);
          m.HEAPU8.set(bytes, at);
          m.ccall("korvex_add_file", null, ["string", "number", "number"], [name, at, bytes.length]);
          m._free(at);
        }
        return m;
      })();
      mine.finder.catch(() => { if (issue === mine) mine.finder = null; });
    }
    return mine.finder.then((m) => (issue === mine ? m : null));
  }

  // Runs the reader on the issue in memory: from the start, or from the
  // keys that reach a position (the finder's korvex_keys); the promise
  // settles when the run is stopped.
  function runIssue(keys) {
    const page = newRun(issue.sources);
    issue.module.korvexPage = page;
    page.done = keys
      ? issue.module.ccall("korvex_open", "number", ["string"], [keys], { async: true })
      : issue.module.ccall("korvex_run", "number", [], [], { async: true });
    canvas.focus();
    updateFocusLine();
    return page;
  }

  // The position an address names (its # part), if any.
  function addressPosition() {
    const h = decodeURIComponent(location.hash.replace(/^#/, "")).trim();
    return h === "" || h === "prompt" ? "" : h;
  }

  // The keys that reach a position, from the finder; "" with the reader's
  // line beside the canvas when this issue lacks it.
  function keysTo(finder, position) {
    const keys = finder.ccall("korvex_keys", "string", ["string"], [position]);
    if (!keys) {
      const why = finder.ccall("korvex_message", "string", [], []);
      showHits([], `The address names ${position}, which this issue does not have: ${why}.`);
    }
    return keys;
  }

  async function start(sources, wasmBytes) {
    const page = newRun(sources);
    issue = null;
    clearFaults();
    if (typeof createKorvex !== "function") {
      throw new Error("The reader's script (korvex-web.js) could not be loaded from the server, " +
        "so the magazine cannot start. Reload the page to try again.");
    }
    const reader = createKorvex({
      korvexPage: page,
      instantiateWasm(imports, done) {
        wasmBytes.then((bytes) => WebAssembly.instantiate(bytes, imports))
          .then((r) => done(r.instance, r.module), (err) => page.wasmError(err));
        return {};
      },
    });
    const failed = new Promise((_, reject) => {
      page.wasmError = (err) => reject(/^korvex-web\.wasm /.test(err.message || "") ? err
        : new Error(`The reader's program (korvex-web.wasm) could not be started: ${err.message || err}`));
    });
    const first = await Promise.race([Promise.all([reader, sources.get("korvex1.dat")]), failed]);
    if (run !== page) return; // another issue came meanwhile
    const mine = issue = { module: first[0], sources, added: new Set() };
    clearMessage();
    for (const [name, p] of sources) {
      p.then((bytes) => {
        if (issue === mine && looksLikeHtml(bytes)) {
          addFault(`${name}: the server sent a web page, not the archive file: the file is ` +
            "missing from the server or has another name there.");
        }
      }, () => {});
    }
    addFile("korvex1.dat", first[1]);
    const position = addressPosition();
    let keys = "";
    if (position) {
      // A position may lie in any archive: all of them are needed first.
      await addAllArchives();
      if (issue !== mine) return;
      try {
        const finder = await issueFinder();
        if (!finder) return;
        keys = keysTo(finder, position);
      } catch (err) {
        showHits([], err.message);
      }
    }
    runIssue(keys);
  }

  // Opens a position of the issue in memory, the run in progress stopped.
  async function openAt(position) {
    if (!issue || !run) return false;
    const mine = issue;
    let finder = null;
    try {
      finder = await issueFinder();
    } catch (err) {
      showHits([], err.message);
      return false;
    }
    if (!finder) return false;
    const keys = keysTo(finder, position);
    if (!keys) return false;
    const old = run;
    old.stop();
    await old.done;
    if (issue !== mine || run !== old) return false;
    if (!(await addAllArchives())) return false;
    runIssue(keys);
    return true;
  }
  window.korvexOpenAt = openAt;
  // A position typed into the address (or a link to one on this page).
  window.addEventListener("hashchange", () => {
    const position = addressPosition();
    const here = status.screen && status.screen.position;
    if (position && position !== here) openAt(position);
  });

  // --- The address follows the reader (replaced, never pushed: Back
  // leaves the page as before).
  function followAddress(position) {
    if (!position) return;
    const hash = position === "prompt" ? "" : "#" + position;
    if (location.hash === hash || decodeURIComponent(location.hash) === hash) return;
    history.replaceState(history.state, "", hash || location.pathname + location.search);
  }

  const copyLink = $("copy-link");
  copyLink.addEventListener("click", async () => {
    const link = location.href;
    let ok = false;
    try {
      await navigator.clipboard.writeText(link);
      ok = true;
    } catch (e) {
      const t = document.createElement("textarea");
      t.value = link;
      document.body.append(t);
      t.select();
      try { ok = document.execCommand("copy"); } catch (e2) { ok = false; }
      t.remove();
    }
    status.copied = ok ? link : null;
    copyLink.textContent = ok ? "Link copied" : "Copy the address bar's link";
    announce.textContent = ok ? "The link to this screen is copied." : "The link could not be copied: copy the address bar.";
    setTimeout(() => { copyLink.textContent = "Copy link"; }, 2000);
  });

  // --- Find: the pages that hold all the words, as links to their screens.
  const searchField = $("search-field"), hits = $("hits");
  function showHits(list, note) {
    hits.replaceChildren();
    if (!list.length && !note) {
      hits.hidden = true;
      return;
    }
    const p = document.createElement("p");
    p.textContent = note;
    hits.append(p);
    if (list.length) {
      const ol = document.createElement("ol");
      for (const h of list) {
        const li = document.createElement("li"), a = document.createElement("a");
        a.href = "#" + h.position;
        a.dataset.position = h.position;
        a.textContent = `${h.title}, page ${h.position.split(":").pop()}: ${h.context}`;
        li.append(a);
        ol.append(li);
      }
      hits.append(ol);
    }
    hits.hidden = false;
  }
  hits.addEventListener("click", (e) => {
    const a = e.target.closest("a[data-position]");
    if (!a) return;
    e.preventDefault();
    openAt(a.dataset.position);
  });
  let searching = 0;
  async function search() {
    const words = searchField.value.trim();
    const mine = ++searching;
    if (!words || !issue) {
      showHits([], "");
      return;
    }
    let finder = null;
    try {
      finder = await issueFinder();
    } catch (err) {
      if (mine === searching) showHits([], err.message);
      return;
    }
    if (mine !== searching || !finder) return;
    const lines = finder.ccall("korvex_find", "string", ["string"], [words]);
    const list = lines.split("\n").filter((l) => l.trim()).map((l) => JSON.parse(l));
    const count = list.length === 0 ? `No page holds “${words}”.`
      : `${list.length} ${list.length === 1 ? "page holds" : "pages hold"} “${words}”:`;
    showHits(list, count);
    announce.textContent = list.length === 0 ? count : count.replace(/:$/, ".");
    status.searchMs = performance.now();
    status.searchWords = words;
  }
  searchField.addEventListener("input", () => {
    status.lastInputMs = performance.now();
    search();
  });
  $("search").addEventListener("submit", (e) => {
    e.preventDefault();
    search();
  });

  // The bytes of a file that the first script requested, as a promise.
  function requested(name) {
    const l = loads.files[name];
    if (!l) return Promise.reject(new Error(`${name} was not requested.`));
    return l.promise;
  }

  // A local issue: the three archive files among `fileList`, by name in any
  // case; names a browser gave a second download ("korvex1 (1).dat",
  // "korvex1(2).dat") are taken too, the plain name first.
  function archiveName(fileName) {
    const m = /^(korvex[123])\s*(\(\d+\))?\.dat$/i.exec(fileName.trim());
    return m ? { name: m[1].toLowerCase() + ".dat", renamed: !!m[2] } : null;
  }

  // ?issue=PATH.zip: the issue as one zip file of the same site (korvex-zip.js).
  function issueZip() {
    const param = new URLSearchParams(location.search).get("issue");
    if (!param || !/\.zip$/i.test(param) || !window.korvexZip) return null;
    const url = new URL(param, location.href);
    if (url.origin !== location.origin) throw new Error(`?issue=${param} is not a file of this site.`);
    return url;
  }

  // The archives of a zip being read, as the sources of a run: a refused zip
  // fails korvex1.dat with its line, and the other two wait.
  function zipSources(files) {
    return new Map(ARCHIVES.map((n, i) => [n, files.then((m) => m.get(n),
      (err) => (i === 0 ? Promise.reject(err) : new Promise(() => {})))]));
  }

  async function openLocal(fileList) {
    const zip = window.korvexZip && window.korvexZip.chosenZip(fileList);
    if (zip) {
      return start(zipSources(window.korvexZip.readLocal(zip)), requested("korvex-web.wasm"))
        .catch((err) => showMessage(err.message));
    }
    const chosen = new Map();
    const others = [];
    for (const f of fileList) {
      const a = archiveName(f.name);
      if (!a) { others.push(f.name); continue; }
      const had = chosen.get(a.name);
      if (!had || (had.renamed && !a.renamed)) chosen.set(a.name, { file: f, renamed: a.renamed });
    }
    const missing = ARCHIVES.filter((n) => !chosen.has(n));
    if (missing.length) {
      showMessage(`The chosen files lack ${missing.join(", ")}: choose the issue's three archive files ` +
        `(${ARCHIVES.join(", ")}; a copy the browser renamed, such as “korvex1 (1).dat”, is fine)` +
        (others.length ? `. Not an archive of an issue: ${others.join(", ")}.` : "."));
      return;
    }
    try {
      const sources = new Map(ARCHIVES.map((n) => [n, chosen.get(n).file.arrayBuffer().then((b) => new Uint8Array(b))]));
      await start(sources, requested("korvex-web.wasm"));
    } catch (err) {
      showMessage(err.message);
    }
  }
  window.korvexOpenLocal = openLocal;

  const picker = $("picker");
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
      if (location.protocol === "file:") {
        showMessage("This page was opened from a file, and browsers run the reader only from a " +
          "web server: serve the folder (see the site's notes), or open the page from one.");
        return;
      }
      if (loads.folderError) throw new Error(loads.folderError);
      showProgress();
      const zip = issueZip();
      await start(zip ? zipSources(window.korvexZip.fetchIssue(zip))
        : new Map(ARCHIVES.map((n) => [n, requested(n)])), requested("korvex-web.wasm"));
    } catch (err) {
      showMessage(err.message);
    }
  })();
})();
