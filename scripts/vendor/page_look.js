// The look of a site page that the vendor window shows, read twice to tell a stuck page: its host, its visible text and
// title with runs of four or more digits masked (so that a counter does not count as a change), its ready state, the
// length of its text and its number of frames. Texts are cut by characters, never inside one: half a character would
// make the reply unreadable.
(() => {
  try {
    const mask = (text) => text.replace(/[0-9]{4,}/g, "#");
    // Twice as many code units hold at least `most` characters, so a long page costs no more than a short one.
    const cut = (text, most) =>
      Array.from(text.slice(0, most * 2))
        .slice(0, most)
        .join("");
    // biome-ignore lint/performance/useDomNodeTextContent: the text as the page shows it, hidden parts left out
    const body = document.body ? String(document.body.innerText || "") : "";
    const text = body.replace(/\s+/g, " ").trim();
    const pairs = (text.match(/[\uD800-\uDBFF][\uDC00-\uDFFF]/g) || []).length;
    return JSON.stringify({
      host: cut(String(location.host).toLowerCase(), 80),
      text: mask(cut(text, 80)),
      ready: String(document.readyState),
      title: cut(mask(String(document.title || "")), 40),
      len: Math.min(text.length - pairs, 100000),
      frames: document.querySelectorAll("iframe").length,
    });
  } catch {
    return "null";
  }
})();
