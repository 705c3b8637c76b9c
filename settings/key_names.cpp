#include "settings/key_names.h"

#include <allegro.h>
#include <allegro/internal/aintern.h>

#include <cctype>

namespace {

// Names for the keys Allegro's own table calls only "KEY<number>", as
// their KEY_ constants name them.
struct KeyAlias {
  int code;
  const char *name;
};
constexpr KeyAlias key_aliases[] = {
    {KEY_TILDE, "TILDE"},           {KEY_MINUS, "MINUS"},
    {KEY_EQUALS, "EQUALS"},         {KEY_OPENBRACE, "OPENBRACE"},
    {KEY_CLOSEBRACE, "CLOSEBRACE"}, {KEY_COLON, "COLON"},
    {KEY_QUOTE, "QUOTE"},           {KEY_BACKSLASH2, "BACKSLASH2"},
    {KEY_COMMA, "COMMA"},           {KEY_STOP, "STOP"},
    {KEY_SLASH, "SLASH"},           {KEY_SLASH_PAD, "SLASH_PAD"},
    {KEY_ASTERISK, "ASTERISK"},     {KEY_MINUS_PAD, "MINUS_PAD"},
    {KEY_PLUS_PAD, "PLUS_PAD"},     {KEY_EQUALS_PAD, "EQUALS_PAD"},
    {KEY_PRTSCR, "PRTSCR"},         {KEY_BACKQUOTE, "BACKQUOTE"},
    {KEY_SEMICOLON, "SEMICOLON"},
};

constexpr const char *no_key_name = "NONE";
constexpr const char *constant_prefix = "KEY_";

// Upper case, spaces as underscores: the form names are compared in.
std::string canonical(const std::string &name) {
  std::string out;
  for (const char c : name) out += c == ' ' ? '_' : static_cast<char>(std::toupper(c));
  return out;
}

}  // namespace

std::string key_display_name(int code) {
  if (code <= 0 || code >= KEY_MAX) return no_key_name;
  for (const KeyAlias &alias : key_aliases)
    if (alias.code == code) return alias.name;
  // Allegro's own table: the keyboard driver's names would need a
  // keyboard, which --keys has not.
  return canonical(_keyboard_common_names[code]);
}

int key_from_name(const std::string &name) {
  std::string wanted = canonical(name);
  const std::string prefix = constant_prefix;
  if (wanted.compare(0, prefix.size(), prefix) == 0 && wanted.size() > prefix.size())
    wanted.erase(0, prefix.size());
  // The name the game writes, or Allegro's own ("KEY60", "- PAD", "PRINT").
  for (int code = 1; code < KEY_MAX; ++code)
    if (key_display_name(code) == wanted || canonical(_keyboard_common_names[code]) == wanted)
      return code;
  return 0;
}

bool is_no_key_name(const std::string &name) { return canonical(name) == no_key_name; }
