// Text of the site's pages made safe: source lines, names and paths are
// text, never markup, whatever bytes they hold; URLs are percent-encoded;
// script data holds nothing that could end its string.
#include <cstring>

#include "site_parts.h"

namespace branok {
namespace site {

namespace {

const char* const replacement = "\xEF\xBF\xBD";  // U+FFFD
const char* const ellipsis = "\xE2\x80\xA6";     // U+2026

bool is_continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// The code point of a valid sequence of len bytes at p.
unsigned decode(const unsigned char* p, size_t len) {
  if (len == 2) return (p[0] & 0x1Fu) << 6 | (p[1] & 0x3Fu);
  if (len == 3) return (p[0] & 0x0Fu) << 12 | (p[1] & 0x3Fu) << 6 | (p[2] & 0x3Fu);
  return (p[0] & 0x07u) << 18 | (p[1] & 0x3Fu) << 12 | (p[2] & 0x3Fu) << 6 | (p[3] & 0x3Fu);
}

// Characters an HTML page may not hold as text: the C1 controls and the
// noncharacters.
bool is_forbidden(unsigned cp) {
  return (cp >= 0x80 && cp <= 0x9F) || (cp >= 0xFDD0 && cp <= 0xFDEF) || (cp & 0xFFFE) == 0xFFFE;
}

// A control byte as its picture (U+2400 on, DEL as U+2421), in UTF-8.
char* picture_to(char* out, unsigned char c) {
  unsigned cp = c == 0x7F ? 0x2421 : 0x2400 + c;
  *out++ = static_cast<char>(0xE0 | (cp >> 12));
  *out++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
  *out++ = static_cast<char>(0x80 | (cp & 0x3F));
  return out;
}

void put_picture(std::string& out, unsigned char c) {
  char picture[3];
  out.append(picture, static_cast<size_t>(picture_to(picture, c) - picture));
}

// What an ASCII byte becomes in a page: "" when it stands as itself.
const char* ascii_escape(unsigned char c) {
  switch (c) {
    case '&': return "&amp;";
    case '<': return "&lt;";
    case '>': return "&gt;";
    case '"': return "&quot;";
    case '\'': return "&#39;";
    default: return "";
  }
}

bool is_plain_ascii(unsigned char c) {
  return c >= 0x20 && c < 0x7F && c != '&' && c != '<' && c != '>' && c != '"' && c != '\'';
}

// The bytes that stand as themselves, looked up rather than tested: most
// bytes of a page are such.
struct PlainBytes {
  bool plain[256];
  PlainBytes() : plain() {
    for (int c = 0; c < 256; ++c) plain[c] = is_plain_ascii(static_cast<unsigned char>(c));
  }
};
const PlainBytes plain_bytes;

}  // namespace

size_t utf8_length(std::string_view text, size_t at) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(text.data()) + at;
  size_t left = text.size() - at;
  unsigned char c = p[0];
  size_t len = c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
  if (len == 0 || left < len) return 0;
  for (size_t i = 1; i < len; ++i)
    if (!is_continuation(p[i])) return 0;
  // The second byte's range rules out overlong forms, surrogates and
  // code points beyond U+10FFFF.
  if ((c == 0xE0 && p[1] < 0xA0) || (c == 0xED && p[1] > 0x9F) || (c == 0xF0 && p[1] < 0x90) ||
      (c == 0xF4 && p[1] > 0x8F))
    return 0;
  return is_forbidden(decode(p, len)) ? 0 : len;
}

char* put_text_to(char* out, std::string_view text) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(text.data());
  size_t i = 0, n = text.size();
  const bool* plain = plain_bytes.plain;
  while (i < n) {
    while (i < n && plain[p[i]]) *out++ = static_cast<char>(p[i++]);
    if (i == n) break;
    unsigned char c = p[i];
    if (c < 0x80) {
      if (c == '\t') {
        *out++ = '\t';
      } else if (c < 0x20 || c == 0x7F) {
        out = picture_to(out, c);
      } else {
        const char* e = ascii_escape(c);
        size_t len = std::strlen(e);
        std::memcpy(out, e, len);
        out += len;
      }
      ++i;
      continue;
    }
    size_t len = utf8_length(text, i);
    if (len == 0) {
      std::memcpy(out, replacement, 3);
      out += 3;
      ++i;
    } else {
      std::memcpy(out, p + i, len);
      out += len;
      i += len;
    }
  }
  return out;
}

void put_text(std::string& out, std::string_view text) {
  InPlace p(out, text_room(text.size()));
  p.text(text);
}

void put_text_cut(std::string& out, std::string_view text, size_t max_bytes) {
  if (text.size() <= max_bytes) {
    put_text(out, text);
    return;
  }
  size_t cut = max_bytes;
  while (cut > 0 && is_continuation(static_cast<unsigned char>(text[cut]))) --cut;
  put_text(out, text.substr(0, cut));
  out += ellipsis;
}

void put_url(std::string& out, std::string_view path) {
  static const char hex[] = "0123456789ABCDEF";
  for (char ch : path) {
    unsigned char c = static_cast<unsigned char>(ch);
    bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                 c == '-' || c == '.' || c == '_' || c == '~' || c == '/';
    if (plain) {
      out += ch;
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
}

void put_number(std::string& out, long long n) {
  char digits[24];
  std::string_view d = decimal(digits, n);
  out.append(d.data(), d.size());
}

void put_js_string(std::string& out, std::string_view text) {
  static const char hex[] = "0123456789abcdef";
  out += '"';
  for (size_t i = 0; i < text.size();) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c >= 0x80) {
      size_t len = utf8_length(text, i);
      if (len == 0) {
        out += replacement;
        ++i;
      } else {
        out.append(text.data() + i, len);
        i += len;
      }
      continue;
    }
    if ((c < 0x20 && c != '\t') || c == 0x7F) {
      put_picture(out, c);
    } else if (c == '\t' || c == '"' || c == '\\' || c == '<' || c == '>' || c == '&' || c == '\'') {
      out += "\\u00";
      out += hex[c >> 4];
      out += hex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
    ++i;
  }
  out += '"';
}

}  // namespace site
}  // namespace branok
