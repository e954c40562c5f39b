// The fixed files of every site: the style sheet (a monospace listing,
// line numbers that a selection leaves out, the line a link names
// highlighted, light and dark after the reader's setting, headings that
// wrap on a narrow window) and the filter box's script.
#include "site_parts.h"

namespace branok {
namespace site {

const char* const style_sheet = R"css(/* branok web listing */
:root {
  color-scheme: light dark;
  --bg: #ffffff; --fg: #1d1f21; --dim: #6b7078; --link: #0b57d0; --def: #a3211b;
  --target: #fff2a8; --rule: #d9dce0; --bar: #f3f4f6;
}
@media (prefers-color-scheme: dark) {
  :root {
    --bg: #16181b; --fg: #e2e4e7; --dim: #8b929b; --link: #8ab4f8; --def: #f29b8f;
    --target: #4d4210; --rule: #33373c; --bar: #202327;
  }
}
html { -webkit-text-size-adjust: 100%; text-size-adjust: 100%; }
body { margin: 0; background: var(--bg); color: var(--fg);
  font: 16px/1.45 system-ui, -apple-system, "Segoe UI", Roboto, sans-serif; }
a { color: var(--link); }
header { padding: 0.6rem 1rem; background: var(--bar); border-bottom: 1px solid var(--rule); }
header nav { font-size: 0.9rem; }
body.file header { position: sticky; top: 0; z-index: 1; }
h1 { font-size: 1.3rem; margin: 0.2rem 0; overflow-wrap: anywhere; }
h2 { font-size: 1.05rem; margin: 1rem 0 0.3rem; overflow-wrap: anywhere; }
h3 { font-size: 0.95rem; font-weight: normal; margin: 0.4rem 0 0.1rem; overflow-wrap: anywhere; }
main { padding: 0.5rem 1rem 2rem; }
.facts { color: var(--dim); margin: 0.2rem 0; overflow-wrap: anywhere; }
.letters { display: flex; flex-wrap: wrap; gap: 0.15rem 0.55rem; margin: 0.4rem 0;
  font: 1rem/1.6 ui-monospace, "DejaVu Sans Mono", Menlo, Consolas, monospace; }
.letters .here { font-weight: bold; }
.parts { margin: 0.3rem 0; }
table.files { border-collapse: collapse; }
table.files td, table.files th { padding: 0.1rem 1rem 0.1rem 0; text-align: left; vertical-align: top; }
table.files td.n { text-align: right; font-variant-numeric: tabular-nums; }
table.files td:first-child { overflow-wrap: anywhere; }
#filter input { font: inherit; padding: 0.25rem 0.4rem; width: min(24rem, 100%); box-sizing: border-box; }
#filter ul, .names { font-family: ui-monospace, "DejaVu Sans Mono", Menlo, Consolas, monospace; }
#filter ul { padding-left: 1.2rem; }
.e h2 code, .names { overflow-wrap: anywhere; }
.e { border-top: 1px solid var(--rule); scroll-margin-top: 1rem; }
.e:target { background: var(--target); }
.e .w { color: var(--dim); font-weight: normal; }
ul.refs { list-style: none; margin: 0.1rem 0 0.3rem 1rem; padding: 0; line-height: 1.7; }
ul.refs li { display: inline; white-space: nowrap; margin-right: 0.7rem; }
ul.refs i { font-style: normal; color: var(--dim); }
ul.refs li.d, ul.refs li.d i { font-weight: bold; }
ol.src { margin: 0; padding: 0.4rem 0 2rem; overflow-x: auto; tab-size: 8; -moz-tab-size: 8;
  list-style: none; white-space: pre;
  font: 13px/1.5 ui-monospace, "DejaVu Sans Mono", Menlo, Consolas, monospace; }
/* A line out of sight is laid out only when it comes near: a page of many
   thousand lines opens at once. Every line is one row high. A row is a
   plain block that the list counts (a list item's own box costs a page of
   many thousand lines most of its load time). */
ol.src > li { display: block; counter-increment: list-item; padding-right: 1rem; scroll-margin-top: 30vh;
  content-visibility: auto; contain-intrinsic-size: auto 1.5em; }
ol.src > li:target { background: var(--target); }
ol.src > li > a:first-child { display: inline-block; min-width: 5ch; padding: 0 1ch 0 0.5rem;
  margin-right: 1ch; text-align: right; color: var(--dim); text-decoration: none;
  border-right: 1px solid var(--rule); user-select: none; -webkit-user-select: none; }
/* The row's number, which the list counts from its start. */
ol.src > li > a:first-child::before { content: counter(list-item); }
ol.src > li.c > a:first-child::before { content: "\22EF"; }
ol.src > li > a:not(:first-child) { text-decoration: none; color: inherit;
  border-bottom: 1px dotted var(--dim); }
ol.src > li > a:not(:first-child):hover { color: var(--link); border-bottom-color: var(--link); }
ol.src > li > a.d { color: var(--def); font-weight: bold; border-bottom: 2px solid var(--def); }
ol.src > li > a.i { color: var(--link); }
@media (max-width: 600px) {
  header { padding: 0.5rem 0.6rem; }
  body.file header { position: static; }
  h1 { font-size: 1.1rem; }
  main { padding: 0.4rem 0.6rem 2rem; }
  ol.src { font-size: 12px; }
  ol.src > li > a:first-child { min-width: 4ch; padding-left: 0.2rem; }
}
)css";

// Each entry of branokNames is a pair, the name and then its link. The array is read once, so the
// scripts that fill it must run before this one. The closing show() handles text already in the
// box, and with an empty box it still builds the lower-case copies, which are kept for later
// keystrokes. Typing "foo" finds both foo and Foo, while "Foo" is compared as written. Matches
// past the limit are still counted but get no item: 350 matches list 200 and read "350 names, the
// first 200 shown". Names go in through textContent, so a < in one stays plain text.
const char* const filter_script = R"js(// branok web listing: the filter box of the index page. Typing narrows
// the names to those that contain the text (without regard to case while
// the text has no capital letter). The names come from the names-*.js files.
(function () {
  "use strict";
  var box = document.getElementById("filter");
  if (!box) return;
  var input = document.getElementById("filter-text");
  var list = document.getElementById("filter-list");
  var count = document.getElementById("filter-count");
  var names = window.branokNames || [];
  var lower = null;
  var most = 200;
  box.hidden = false;

  function show() {
    var text = input.value;
    var fold = text === text.toLowerCase();
    if (fold && lower === null) {
      lower = [];
      for (var k = 0; k < names.length; k++) lower.push(names[k][0].toLowerCase());
    }
    while (list.firstChild) list.removeChild(list.firstChild);
    if (text === "") {
      count.textContent = "";
      return;
    }
    var found = 0;
    var items = document.createDocumentFragment();
    for (var i = 0; i < names.length; i++) {
      var name = fold ? lower[i] : names[i][0];
      if (name.indexOf(text) < 0) continue;
      if (++found > most) continue;
      var item = document.createElement("li");
      var link = document.createElement("a");
      link.href = names[i][1];
      link.textContent = names[i][0];
      item.appendChild(link);
      items.appendChild(item);
    }
    list.appendChild(items);
    count.textContent = (found === 1 ? "1 name" : found + " names") +
        (found > most ? ", the first " + most + " shown" : "");
  }

  input.addEventListener("input", show);
  show();
})();
)js";

}  // namespace site
}  // namespace branok
