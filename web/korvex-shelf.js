// SPDX-License-Identifier: MIT
// The search of a shelf (korvex-pack shelf): a search box over every article
// of every issue, through the shelf's Pagefind index. On the shelf's index
// page it fills #shelf-search; on an issue's reader page (which names the
// shelf's top in window.korvexShelfRoot) it adds the box under the header.
// Each hit links to the article's text page and to the exact screen of each
// page that matched (the reader's #2/ITEM:PAGE address). Without the index
// (no search was built, or the page is not on a shelf) nothing shows.
"use strict";

(() => {
  const box = document.getElementById("shelf-search");
  const root = new URL((box && box.dataset.root) || window.korvexShelfRoot || "./", location.href);
  const status = { ready: false, lastMs: null, query: null, hits: [] };
  window.korvexShelfSearch = status;

  // A text page's address (ISSUE/text/ITEM.html#page-N) to its screen in
  // that reader (ISSUE/index.html#2/ITEM:N).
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

  async function setUp() {
    let pagefind;
    try {
      pagefind = await import(new URL("pagefind/pagefind.js", root).href);
      await pagefind.options({ baseUrl: root.pathname });
      await pagefind.init();
    } catch {
      return; // no index: the shelf was made without search
    }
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
      const query = input.value.trim();
      const mine = ++serial;
      const t0 = performance.now();
      const found = query ? await pagefind.search(query) : { results: [] };
      const hits = await Promise.all(found.results.slice(0, 20).map((r) => r.data()));
      if (mine !== serial) return;
      results.replaceChildren(...hits.map((hit) => {
        const li = element("li", {}, element("a", { href: hit.url.replace(/#.*$/, "") }, hit.meta.title || hit.url));
        const excerpt = element("p", {});
        excerpt.innerHTML = hit.excerpt; // Pagefind's text with <mark> around the words
        li.append(excerpt);
        const screens = element("ul", {});
        for (const sub of hit.sub_results || []) {
          const screen = screenLink(sub.url);
          if (screen && /#page-\d+$/.test(sub.url)) {
            screens.append(element("li", {}, element("a", { href: sub.url }, sub.title),
              " (", element("a", { href: screen, class: "screen" }, "on the reader's screen"), ")"));
          }
        }
        if (screens.children.length) li.append(screens);
        return li;
      }));
      status.query = query;
      status.hits = hits.map((h) => ({ url: h.url, title: h.meta.title,
        pages: (h.sub_results || []).map((s) => ({ url: s.url, screen: screenLink(s.url) })) }));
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
