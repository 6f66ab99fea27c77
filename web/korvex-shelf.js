// SPDX-License-Identifier: MIT
// The search of a shelf (korvex-pack shelf): a search box over every article
// of every issue, through the shelf's own index (search/, written by
// korvex-pack: tools/pack/shelf_search.h). On the shelf's index page it fills
// #shelf-search; on an issue's reader page (which names the shelf's top in
// window.korvexShelfRoot) it adds the box under the header. A query reads
// only the shards of its words, then the text pages of its hits. Each hit
// links to the article's text page and to the exact screen of each page that
// matched (the reader's #2/ITEM:PAGE address). Without the index (no search
// was built, or the page is not on a shelf) nothing shows.
"use strict";

(() => {
  const box = document.getElementById("shelf-search");
  const root = new URL((box && box.dataset.root) || window.korvexShelfRoot || "./", location.href);
  const status = { ready: false, lastMs: null, query: null, hits: [] };
  window.korvexShelfSearch = status;
  const SHOWN = 20;
  const EXCERPT_WORDS = 30;

  // Letters as korvex-pack folds them (fold_letter): ASCII capitals lower
  // case, accented Latin letters plain, other Latin and Greek letters as
  // they are; anything else parts words.
  const GROUPS = { a: "àáâãäåÀÁÂÃÄÅæÆ", c: "çÇ", e: "èéêëÈÉÊË", i: "ìíîïÌÍÎÏ", n: "ñÑ",
    o: "òóôõöőøÒÓÔÕÖŐØ", u: "ùúûüűÙÚÛÜŰ", y: "ýÿÝ" };
  const FOLD = new Map();
  for (const [to, from] of Object.entries(GROUPS)) for (const c of from) FOLD.set(c, to);
  function fold(c) {
    const n = c.codePointAt(0);
    if (n >= 65 && n <= 90) return String.fromCharCode(n + 32);
    if ((n >= 97 && n <= 122) || (n >= 48 && n <= 57)) return c;
    if (n < 0xc0) return "";
    if (FOLD.has(c)) return FOLD.get(c);
    return (n <= 0x24f && n !== 0xd7 && n !== 0xf7) || (n >= 0x370 && n <= 0x3ff) ? c : "";
  }
  // The words of a text, each with where it stands in it.
  function words(text) {
    const out = [];
    let word = "", start = 0, at = 0;
    for (const c of text) {
      const f = fold(c);
      if (f) {
        if (!word) start = at;
        word += f;
      } else if (word) {
        out.push({ word, start, end: at });
        word = "";
      }
      at += c.length;
    }
    if (word) out.push({ word, start, end: at });
    return out;
  }
  // A word's shard: its first three letters.
  const keyOf = (w) => [...w].slice(0, 3).join("");
  const hex = (s) => [...new TextEncoder().encode(s)].map((b) => b.toString(16).padStart(2, "0")).join("");
  // A query word finds the words it begins; one of one or two letters finds
  // only itself (its shard holds no longer words).
  const finds = (q, w) => ([...q].length < 3 ? w === q : w.startsWith(q));

  // A text page's address (ISSUE/text/ITEM.html#page-N) to its screen in
  // that issue's reader (ISSUE/index.html#2/ITEM:N).
  function screenLink(url) {
    const m = /^(.*\/)text\/(\d+)\.html(?:#page-(\d+))?$/.exec(url);
    return m ? `${m[1]}index.html#2/${m[2]}:${m[3] || 1}` : null;
  }

  function element(tag, attrs, ...children) {
    const e = document.createElement(tag);
    for (const [k, v] of Object.entries(attrs || {})) e.setAttribute(k, v);
    e.append(...children);
    return e;
  }

  const fetched = new Map();
  function cached(url, read) {
    if (!fetched.has(url)) {
      fetched.set(url, fetch(url).then((r) => (r.ok ? read(r) : null)).catch(() => null));
    }
    return fetched.get(url);
  }

  // A shard: word -> [[issue, item, count], ...]; empty when there is none
  // or it cannot be read.
  async function shard(index, key) {
    if (!index.shards.has(key)) return new Map();
    return (await cached(new URL(`search/${hex(key)}.txt`, root).href, async (r) => {
      const map = new Map();
      for (const line of (await r.text()).split("\n")) {
        const tab = line.indexOf("\t");
        if (tab < 0) continue;
        map.set(line.slice(0, tab), line.slice(tab + 1).split(" ").map((p) => {
          const [doc, count] = p.split("*");
          const [issue, item] = doc.split(".");
          return [+issue, +item, +count];
        }));
      }
      return map;
    })) || new Map();
  }

  // An article's text page: its title and each page's text.
  function article(url) {
    return cached(url, async (r) => {
      const doc = new DOMParser().parseFromString(await r.text(), "text/html");
      const h1 = doc.querySelector("main h1");
      return {
        title: h1 ? h1.textContent : url,
        pages: [...doc.querySelectorAll("main section")].map((s) => ({
          id: (s.querySelector("h2") || {}).id || "",
          title: (s.querySelector("h2") || {}).textContent || "",
          text: (s.querySelector("pre") || {}).textContent || "",
        })),
      };
    });
  }

  // The articles that hold every query word, best first: each word counted
  // where it occurs, rarer words counting more.
  async function rank(index, query) {
    const shards = await Promise.all(query.map((q) => shard(index, keyOf(q))));
    let scores = null;
    query.forEach((q, n) => {
      const found = new Map();
      for (const [word, postings] of shards[n]) {
        if (!finds(q, word)) continue;
        for (const [issue, item, count] of postings) {
          const doc = `${issue}.${item}`;
          found.set(doc, (found.get(doc) || 0) + count);
        }
      }
      const weight = Math.log(1 + index.articles / Math.max(1, found.size));
      const next = new Map();
      for (const [doc, count] of found) {
        if (!scores || scores.has(doc)) next.set(doc, (scores ? scores.get(doc) : 0) + count * weight);
      }
      scores = next;
    });
    const order = (doc) => doc.split(".").map(Number);
    return [...scores].sort((a, b) => b[1] - a[1] || order(a[0])[0] - order(b[0])[0] ||
      order(a[0])[1] - order(b[0])[1]).map(([doc]) => order(doc));
  }

  // About EXCERPT_WORDS words of the first page that matched, around its
  // first match, each matching word marked.
  function excerpt(text, query) {
    const all = words(text);
    const hit = (w) => query.some((q) => finds(q, w.word));
    const first = Math.max(0, all.findIndex(hit));
    const from = Math.max(0, Math.min(first - Math.floor(EXCERPT_WORDS / 3), all.length - EXCERPT_WORDS));
    const shown = all.slice(from, from + EXCERPT_WORDS);
    const p = element("p", {});
    // The text as it stands, punctuation and all, its blanks and line
    // breaks one space each.
    shown.forEach((w, n) => {
      if (n) p.append(text.slice(shown[n - 1].end, w.start).replace(/\s+/g, " "));
      const original = text.slice(w.start, w.end);
      p.append(hit(w) ? element("mark", {}, original) : original);
    });
    const last = shown[shown.length - 1];
    if (last) p.append(text.slice(last.end).match(/^[^\s]*/)[0]);
    if (from + EXCERPT_WORDS < all.length) p.append(" …");
    return p;
  }

  async function setUp() {
    let index;
    try {
      const r = await fetch(new URL("search/index.json", root).href);
      index = r.ok ? await r.json() : null;
    } catch {
      index = null;
    }
    if (!index || index.version !== 1) return; // no index: the shelf was made without search
    index.shards = new Set(index.shards);
    let container = box;
    if (!container) {
      container = element("div", { id: "shelf-search" });
      const header = document.querySelector("header");
      (header || document.body).after(container);
    }
    const input = element("input", { type: "search", id: "shelf-query", autocomplete: "off" });
    const label = element("label", { for: "shelf-query" }, "Search every article of the shelf ");
    const form = element("form", { role: "search" }, label, input,
      element("button", { type: "submit" }, "Search"));
    const results = element("ol", { id: "shelf-results", "aria-live": "polite" });
    container.replaceChildren(form, results);
    container.hidden = false;

    let serial = 0;
    async function run() {
      const text = input.value.trim();
      const mine = ++serial;
      const t0 = performance.now();
      const query = [...new Set(words(text).map((w) => w.word))];
      const docs = query.length ? (await rank(index, query)).slice(0, SHOWN) : [];
      const hits = (await Promise.all(docs.map(async ([issue, item]) => {
        const url = new URL(`${index.issues[issue]}/text/${item}.html`, root).pathname;
        const a = await article(url);
        if (!a) return null;
        const pages = a.pages.filter((p) => words(p.text).some((w) => query.some((q) => finds(q, w.word))));
        return { url, title: a.title, excerpt: excerpt((pages[0] || a.pages[0] || { text: "" }).text, query),
          pages: pages.map((p) => ({ url: `${url}#${p.id}`, title: p.title, screen: screenLink(`${url}#${p.id}`) })) };
      }))).filter(Boolean);
      if (mine !== serial) return;
      results.replaceChildren(...hits.map((hit) => {
        const li = element("li", {}, element("a", { href: hit.url }, hit.title), hit.excerpt);
        const screens = element("ul", {});
        for (const page of hit.pages) {
          if (!page.screen) continue;
          screens.append(element("li", {}, element("a", { href: page.url }, page.title),
            " (", element("a", { href: page.screen, class: "screen" }, "on the reader's screen"), ")"));
        }
        if (screens.children.length) li.append(screens);
        return li;
      }));
      status.query = text;
      status.hits = hits.map((h) => ({ url: h.url, title: h.title,
        pages: h.pages.map((p) => ({ url: p.url, screen: p.screen })) }));
      status.lastMs = performance.now() - t0;
    }
    form.addEventListener("submit", (e) => {
      e.preventDefault();
      run();
    });
    // A screen in the issue already open: the reader starts again there.
    results.addEventListener("click", (e) => {
      const a = e.target.closest("a.screen");
      if (!a) return;
      const to = new URL(a.href);
      if (to.pathname === location.pathname && to.search === location.search) {
        e.preventDefault();
        location.hash = to.hash;
        location.reload();
      }
    });
    status.ready = true;
  }
  setUp();
})();
