#include "settings/config_lines.h"

#include <allegro.h>

#include <cstdlib>

namespace {

// A hidden line as Allegro sees it: a comment with the line's index. The
// control character cannot stand in a settings file that was read, so no
// line of the player's is taken for one.
constexpr const char *hidden_mark = "#\x01";
constexpr size_t hidden_mark_size = 2;

constexpr unsigned char continuation_mask = 0xC0, continuation_bits = 0x80;

// The lead bytes of UTF-8, the length of their sequence and the range of
// its second byte, as the Unicode standard's table of well-formed
// sequences has them: no overlong forms (C0, C1, E0 80-9F, F0 80-8F), no
// surrogates (ED A0-BF), nothing past U+10FFFF (F4 90-BF, F5-FF). Allegro's
// reader loops for ever on the old five- and six-byte forms and reads past
// the end of a sequence cut short.
struct Lead {
  unsigned char first, last;
  size_t length;
  unsigned char low, high;
};
constexpr Lead leads[] = {
    {0x00, 0x7F, 1, 0, 0},       {0xC2, 0xDF, 2, 0x80, 0xBF}, {0xE0, 0xE0, 3, 0xA0, 0xBF},
    {0xE1, 0xEC, 3, 0x80, 0xBF}, {0xED, 0xED, 3, 0x80, 0x9F}, {0xEE, 0xEF, 3, 0x80, 0xBF},
    {0xF0, 0xF0, 4, 0x90, 0xBF}, {0xF1, 0xF3, 4, 0x80, 0xBF}, {0xF4, 0xF4, 4, 0x80, 0x8F},
};

bool is_continuation(unsigned char byte) { return (byte & continuation_mask) == continuation_bits; }

// Sorts a line by its first name, as Allegro's get_line reads it.
void classify(ConfigLine *line) {
  if (line->text.empty()) {
    line->kind = LineKind::empty;
    return;
  }
  size_t bad;
  line->utf8 = is_utf8(line->text, &bad);
  if (!line->utf8) {
    // Not read at all; one that looks like a header still ends the section
    // above it.
    const size_t first = line->text.find_first_not_of(" \t");
    const bool header = first != std::string::npos && line->text[first] == '[';
    line->kind = header ? LineKind::broken_header : LineKind::comment;
    return;
  }
  const char *at = line->text.c_str();
  int c = ugetc(at);
  while (c != 0 && uisspace(c)) c = ugetc(at += uwidth(at));
  const char *name = at;
  while (c != 0 && !uisspace(c) && c != '=' && c != '#') c = ugetc(at += uwidth(at));
  line->name.assign(name, at);
  if (line->name.empty()) {
    line->kind = LineKind::comment;
  } else if (line->name.front() != '[') {
    line->kind = LineKind::entry;
  } else {
    const bool closed = line->name.size() > 1 && line->name.back() == ']';
    line->kind = closed ? LineKind::header : LineKind::broken_header;
  }
}

}  // namespace

bool is_utf8(const std::string &text, size_t *bad) {
  const auto *s = reinterpret_cast<const unsigned char *>(text.data());
  const size_t size = text.size();
  for (size_t i = 0; i < size;) {
    const Lead *lead = nullptr;
    for (const Lead &l : leads)
      if (s[i] >= l.first && s[i] <= l.last) lead = &l;
    bool good = lead != nullptr && i + lead->length <= size;
    if (good && lead->length > 1) {
      good = s[i + 1] >= lead->low && s[i + 1] <= lead->high;
      for (size_t k = 2; good && k < lead->length; ++k) good = is_continuation(s[i + k]);
    }
    if (!good) {
      *bad = i;
      return false;
    }
    i += lead->length;
  }
  return true;
}

std::vector<ConfigLine> split_config_lines(const std::string &text) {
  std::vector<ConfigLine> lines;
  int header = -1;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find_first_of("\r\n", start);
    size_t next = end == std::string::npos ? text.size() : end + 1;
    if (end == std::string::npos) end = text.size();
    // \r\n and \n\r end one line.
    if (next < text.size() && next == end + 1 && text[next] != text[end] &&
        (text[next] == '\r' || text[next] == '\n'))
      ++next;
    ConfigLine line;
    line.text = text.substr(start, end - start);
    line.number = static_cast<int>(lines.size()) + 1;
    classify(&line);
    if (line.kind == LineKind::header || line.kind == LineKind::broken_header)
      header = static_cast<int>(lines.size());
    line.header = header;
    lines.push_back(line);
    start = next;
  }
  return lines;
}

bool same_config_name(const std::string &a, const std::string &b) {
  return ustricmp(a.c_str(), b.c_str()) == 0;
}

std::string text_for_allegro(const std::vector<ConfigLine> &lines, const std::vector<bool> &shown,
                             const std::vector<bool> &separated) {
  std::string text;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (separated[i]) text += '\n';
    if (!shown[i] || !lines[i].utf8)
      text += hidden_mark + std::to_string(i);
    else if (lines[i].kind == LineKind::header)
      text += lines[i].name;  // Allegro writes what follows it back glued on
    else
      text += lines[i].text;
    text += '\n';
  }
  return text;
}

bool restore_hidden_lines(const std::string &written, const std::vector<ConfigLine> &lines,
                          const std::vector<bool> &shown, std::string *restored) {
  std::vector<size_t> hidden, headers;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (!shown[i] || !lines[i].utf8)
      hidden.push_back(i);
    else if (lines[i].kind == LineKind::header)
      headers.push_back(i);
  }
  size_t next_hidden = 0, next_header = 0;
  restored->clear();
  for (const ConfigLine &out : split_config_lines(written)) {
    if (out.text.compare(0, hidden_mark_size, hidden_mark) == 0) {
      char *end = nullptr;
      const unsigned long index = std::strtoul(out.text.c_str() + hidden_mark_size, &end, 10);
      if (*end != '\0' || next_hidden == hidden.size() || index != hidden[next_hidden])
        return false;
      *restored += lines[hidden[next_hidden++]].text;
    } else if (out.kind == LineKind::header && next_header < headers.size()) {
      // Allegro adds headers only after the last line it was given.
      *restored += lines[headers[next_header++]].text;
    } else {
      *restored += out.text;
    }
    *restored += '\n';
  }
  return next_hidden == hidden.size() && next_header == headers.size();
}
