// Where the pages of a site stand: a listed file's page mirrors its path
// inside the site's directory (never outside it, whatever the path holds),
// and the names are paged by their first character.
#include "site_parts.h"

namespace branok {
namespace site {

namespace {

// A component longer than this (as escaped) is cut, so that with what a
// page name adds it stays within what every file system takes.
constexpr size_t component_max = 200;

const char* const hex = "0123456789ABCDEF";

// A byte that stands as itself in a page's name: printable ASCII other
// than the tilde, and the bytes of valid UTF-8 characters.
void put_component_byte(std::string& out, unsigned char c) {
  out += '~';
  out += hex[c >> 4];
  out += hex[c & 15];
}

// The component escaped; cut (and told apart by the file's index) when too long.
std::string escape_component(const std::string& part, int index) {
  std::string out;
  for (size_t i = 0; i < part.size();) {
    if (out.size() > component_max) {
      out += "~c" + std::to_string(index);
      return out;
    }
    unsigned char c = static_cast<unsigned char>(part[i]);
    if (c >= 0x80) {
      size_t len = utf8_length(part, i);
      if (len == 0) {
        put_component_byte(out, c);
        ++i;
      } else {
        out.append(part, i, len);
        i += len;
      }
      continue;
    }
    if (c == '~') out += "~~";
    else if (c < 0x20 || c == 0x7F) put_component_byte(out, c);
    else out += static_cast<char>(c);
    ++i;
  }
  return out;
}

bool ends_with(const std::string& s, const char* tail) {
  std::string t(tail);
  return s.size() >= t.size() && s.compare(s.size() - t.size(), t.size(), t) == 0;
}

}  // namespace

std::vector<std::string> file_page_components(const std::string& path, int index) {
  std::vector<std::string> parts{"files"};
  if (!path.empty() && (path[0] == '/' || path[0] == '\\')) parts.push_back("~root");
  size_t pos = 0;
  while (pos <= path.size()) {
    size_t sep = path.find_first_of("/\\", pos);
    if (sep == std::string::npos) sep = path.size();
    std::string part = path.substr(pos, sep - pos);
    pos = sep + 1;
    if (part.empty() || part == ".") continue;
    parts.push_back(part == ".." ? "~up" : escape_component(part, index));
  }
  if (parts.size() == 1 || parts.back() == "~up" || parts.back() == "~root")
    parts.push_back("~n" + std::to_string(index));  // a path with no file name of its own
  // A directory never ends as a page does.
  for (size_t i = 1; i + 1 < parts.size(); ++i)
    if (ends_with(parts[i], ".html")) parts[i] += "~d";
  parts.back() += ".html";
  return parts;
}

std::string part_leaf(const std::string& leaf, int part) {
  if (part <= 1) return leaf;
  return leaf.substr(0, leaf.size() - 5) + "~p" + std::to_string(part) + ".html";
}

int name_group(const std::string& name) {
  unsigned char c = name.empty() ? 0 : static_cast<unsigned char>(name[0]);
  if (c == '_') return 0;
  if (c >= 'A' && c <= 'Z') return 1 + (c - 'A');
  if (c >= 'a' && c <= 'z') return 1 + (c - 'a');
  return name_groups - 1;
}

const char* name_group_file(int group) {
  static const char* const files[name_groups] = {
      "underscore", "a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", "m",
      "n",          "o", "p", "q", "r", "s", "t", "u", "v", "w", "x", "y", "z", "other"};
  return files[group];
}

const char* name_group_label(int group) {
  static const char* const labels[name_groups] = {
      "_", "A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M",
      "N", "O", "P", "Q", "R", "S", "T", "U", "V", "W", "X", "Y", "Z", "other"};
  return labels[group];
}

}  // namespace site
}  // namespace branok
