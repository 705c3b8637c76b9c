// The settings file's text line by line, split and named as Allegro's
// config routines split and name it, for what those routines do not check:
// bytes that are not UTF-8 (Allegro's UTF-8 reader loops for ever on some
// of them), lines before any section, headers without their "]". Lines
// Allegro is not to read or rewrite are hidden from it as comments and put
// back byte for byte after it has written the file.
#pragma once

#include <string>
#include <vector>

enum class LineKind {
  empty,          // nothing on it: the end of a section's run for Allegro
  comment,        // starts with # or =, or only spaces
  header,         // [name]
  broken_header,  // starts with [ but its name does not end with ]
  entry,          // name = value
};

struct ConfigLine {
  std::string text;  // the line's bytes without its end of line
  int number = 0;    // from 1
  LineKind kind = LineKind::comment;
  bool utf8 = true;  // false: hidden from Allegro whatever it is
  std::string name;  // of a header or entry, as Allegro reads it
  int header = -1;   // index of the header or broken header above it; -1: none
};

// text split at each \n, \r, \r\n or \n\r, as Allegro splits it.
std::vector<ConfigLine> split_config_lines(const std::string &text);

// Whether text is UTF-8 as the standard has it (no overlong forms, no
// surrogates, nothing past U+10FFFF); *bad is the first byte that is not.
bool is_utf8(const std::string &text, size_t *bad);

// Whether Allegro takes two names as the same (its own comparison).
bool same_config_name(const std::string &a, const std::string &b);

// The text for Allegro: each line shown as it is (a header by its name
// alone), or hidden as a comment that names it; separated[i] puts an empty
// line before line i.
std::string text_for_allegro(const std::vector<ConfigLine> &lines, const std::vector<bool> &shown,
                             const std::vector<bool> &separated);

// What Allegro wrote from text_for_allegro's text with the hidden lines and
// the headers put back as they were; false when a hidden line or a header
// is missing or out of order.
bool restore_hidden_lines(const std::string &written, const std::vector<ConfigLine> &lines,
                          const std::vector<bool> &shown, std::string *restored);
