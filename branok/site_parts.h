// What the parts of the site writer share: the text of pages made safe,
// the places of the pages in the site, and the fixed files.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "site.h"

namespace branok {
namespace site {

// Text as a page shows it, escaped for element content and quoted
// attribute values alike: UTF-8 kept, every byte that is not UTF-8 (and
// every character an HTML page may not hold) as U+FFFD, control bytes as
// their visible pictures (a tab stays itself).
void put_text(std::string& out, std::string_view text);

// Text cut to at most max_bytes of its own (at a character's start), with
// an ellipsis when it was cut.
void put_text_cut(std::string& out, std::string_view text, size_t max_bytes);

// A relative URL path of page bytes: every byte but letters, digits and
// "-._~/" percent-encoded.
void put_url(std::string& out, std::string_view path);

// A JavaScript string literal (in double quotes) that holds the text as a
// page shows it, with no character that could end a script or a string.
void put_js_string(std::string& out, std::string_view text);

// The character length of the valid UTF-8 sequence at text[at], or 0 when
// the bytes there are no character a page may hold.
size_t utf8_length(std::string_view text, size_t at);

// The page of a listed file, relative to the site's directory, by the
// file's path: under "files/", one directory a component, the last with
// ".html" added. An absolute path goes under "files/~root", a ".." is
// "~up"; a tilde is doubled and a byte that is no part of a name on every
// system is "~" and two upper-case hexadecimal digits. index tells files
// apart where a component has to be cut.
std::vector<std::string> file_page_components(const std::string& path, int index);

// The page name of part k (from 1) of a page whose last component is leaf.
std::string part_leaf(const std::string& leaf, int part);

// The groups of names, one a page (or more where they are many): the
// underscore, each letter in either case, and every other first byte.
constexpr int name_groups = 28;
int name_group(const std::string& name);
const char* name_group_file(int group);   // "underscore", "a" .. "z", "other"
const char* name_group_label(int group);  // "_", "A" .. "Z", "other"

// The fixed files of every site.
extern const char* const style_sheet;  // branok.css
extern const char* const filter_script;  // branok.js

}  // namespace site
}  // namespace branok
