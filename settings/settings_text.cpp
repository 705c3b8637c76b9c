/*
 * Reads the settings file's text in two stages. scan_settings_text splits it into lines and
 * records, for each setting, the first usable line that gives it, warning about every line it
 * cannot use. settings_from_text then passes only those lines, with the empty lines and headers,
 * to Allegro's config parser and converts each value, keeping the default and warning whenever a
 * value makes no sense. Warner formats each warning with the path and line number, and prints
 * nothing when given a null stream. setting_value writes a setting in the same words the readers
 * accept.
 */
#include "settings/settings_text.h"

#include "settings/key_names.h"

#include <allegro.h>

#include <strings.h>
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <iterator>

namespace {

constexpr const char *keys_section = "keys";
constexpr const char *display_section = "display";
constexpr const char *sound_section = "sound";
constexpr const char *game_section = "game";
// The servers of online play: read by the meeting itself (meeting/).
constexpr const char *online_section = "online";
constexpr const char *automatic_scale = "auto";
constexpr const char *filled_scale = "fill";
constexpr const char *ignored = "ignored";

// Indexed by setting number, so the entries must follow the enum's order: the controls' keys
// first, then fullscreen, scale, sound, partner, volume, reduced_flashing and network_line,
// whatever their sections.
constexpr SettingPlace places[setting_count] = {
    {keys_section, "p1_up_left"},
    {keys_section, "p1_down_right"},
    {keys_section, "p2_up_left"},
    {keys_section, "p2_down_right"},
    {keys_section, "start"},
    {keys_section, "quit"},
    {keys_section, "pause"},
    {display_section, "fullscreen"},
    {display_section, "scale"},
    {sound_section, "enabled"},
    {game_section, "partner"},
    {sound_section, "volume"},
    {display_section, "reduced_flashing"},
    {display_section, "network_line"},
};
// online_section is listed so that its header draws no warning, yet no entry in places names it;
// scan_settings_text skips its lines.
constexpr const char *sections[] = {keys_section, display_section, sound_section, game_section,
                                    online_section};

// Keys kept for the player's own keys, never a control's.
constexpr int reserved_keys[] = {KEY_M, KEY_F12, KEY_F11};

const char *yes_no(bool on) { return on ? "yes" : "no"; }

// A header line's name is compared with this bracketed form, e.g. "keys" gives "[keys]".
std::string header_of(const char *section) { return std::string("[") + section + "]"; }

// One warning line about one line of the file.
class Warner {
 public:
  // Keeps a reference to path, so the string must outlive the Warner; each use here is a local
  // whose path parameter outlives it.
  Warner(const std::string &path, std::FILE *out) : path_(path), out_(out) {}
  void line(const ConfigLine &l, const std::string &what, const std::string &why,
            const std::string &instead) const {
    if (out_ != nullptr)
      std::fprintf(out_, "polarity: %s:%d: \"%s\": %s; %s\n", path_.c_str(), l.number, what.c_str(),
                   why.c_str(), instead.c_str());
  }
  void text(const ConfigLine &l, const std::string &why,
            const std::string &instead = ignored) const {
    line(l, l.text, why, instead);
  }
  // Reports the byte of the first bad line only and counts the rest: with three bad lines the
  // message adds ", nor are 2 more lines".
  void not_utf8(const ConfigLine &first, unsigned char byte, int more_lines) const {
    if (out_ == nullptr) return;
    char hex[8];
    std::snprintf(hex, sizeof hex, "0x%02X", byte);
    std::string also;
    if (more_lines > 0) also = ", nor are " + std::to_string(more_lines) + " more lines";
    std::fprintf(out_, "polarity: %s:%d: not UTF-8 text (byte %s)%s; ignored\n", path_.c_str(),
                 first.number, hex, also.c_str());
  }

 private:
  const std::string &path_;
  std::FILE *out_;
};

bool is_known_section(const std::string &header) {
  for (const char *section : sections)
    if (same_config_name(header, header_of(section))) return true;
  return false;
}

// The setting of name under header, or -1.
int setting_named(const std::string &header, const std::string &name) {
  // Both the header and the name must match, so a known name under the wrong section gives -1.
  for (int s = 0; s < setting_count; ++s)
    if (same_config_name(header, header_of(places[s].section)) &&
        same_config_name(name, places[s].name))
      return s;
  return -1;
}

// yes/no (also true/false, on/off, 1/0) into *on; false for anything else.
bool parse_yes_no(const std::string &text, bool *on) {
  // Compared without regard to case, so "YES" and "Off" are accepted; *on is written only when a
  // word matches.
  static const char *const yes[] = {"yes", "true", "on", "1"};
  static const char *const no[] = {"no", "false", "off", "0"};
  for (const char *word : yes)
    if (strcasecmp(text.c_str(), word) == 0) return *on = true, true;
  for (const char *word : no)
    if (strcasecmp(text.c_str(), word) == 0) return *on = false, true;
  return false;
}

// The values of the lines found, through Allegro; "" where none or empty.
struct Values {
  std::string text[setting_count];
};

// Allegro sees only the chosen line of each setting, plus the empty lines and headers, so repeats,
// unknown names and broken lines never reach its parser.
Values values_of(const SettingsText &t) {
  std::vector<bool> shown(t.lines.size()), separated(t.lines.size());
  for (size_t i = 0; i < t.lines.size(); ++i)
    shown[i] = t.lines[i].kind == LineKind::empty || t.lines[i].kind == LineKind::header;
  for (const int line : t.line_of)
    if (line >= 0) shown[line] = true;
  const std::string text = text_for_allegro(t.lines, shown, separated);
  Values v;
  // Saves Allegro's current config and restores it at pop_config_state, so reading this text
  // leaves the game's own config as it was.
  push_config_state();
  set_config_data(text.data(), static_cast<int>(text.size()));
  // Settings with no line are not queried; a missing or empty value leaves their text "".
  for (int s = 0; s < setting_count; ++s)
    if (t.line_of[s] >= 0)
      if (const char *value = get_config_string(places[s].section, places[s].name, nullptr))
        v.text[s] = value;
  pop_config_state();
  return v;
}

class Reader {
 public:
  Reader(const SettingsText &t, const Values &v, const Warner &warn) : t_(t), v_(v), warn_(warn) {}

  // Whether setting s has a line with a value; one without gives a warning.
  bool given(int s, const std::string &instead) const {
    // A setting with no line keeps its default without a word; one whose line has an empty value
    // warns "no value" and keeps it too.
    if (t_.line_of[s] < 0) return false;
    if (!v_.text[s].empty()) return true;
    warn(s, "no value", "using " + instead);
    return false;
  }
  // Needs line_of[s] >= 0, since the warning names that line and quotes its value.
  void warn(int s, const std::string &why, const std::string &instead) const {
    warn_.line(t_.lines[t_.line_of[s]],
               "[" + std::string(places[s].section) + "] " + places[s].name + " = " + v_.text[s],
               why, instead);
  }
  const std::string &value(int s) const { return v_.text[s]; }
  int line(int s) const { return t_.line_of[s]; }

 private:
  const SettingsText &t_;
  const Values &v_;
  const Warner &warn_;
};

void read_yes_no(const Reader &r, int s, bool *value) {
  // *value holds the default on entry and stays unchanged on every failure, which is why it also
  // supplies the text of the warning.
  if (!r.given(s, yes_no(*value))) return;
  if (!parse_yes_no(r.value(s), value))
    r.warn(s, "not yes or no", std::string("using ") + yes_no(*value));
}

void read_scale(const Reader &r, Settings *out) {
  if (!r.given(setting_scale, automatic_scale)) return;
  const std::string &text = r.value(setting_scale);
  // "auto" leaves out->scale untouched.
  if (strcasecmp(text.c_str(), automatic_scale) == 0) return;
  if (strcasecmp(text.c_str(), filled_scale) == 0) {
    out->scale = fill_scale;
    return;
  }
  char *end = nullptr;
  const long scale = std::strtol(text.c_str(), &end, 10);
  // end != start rejects text without digits and *end == '\0' rejects trailing text, so "3" gives
  // 3 while "3x", "3 " and "0" are refused; strtol skips leading spaces, so " 3" also gives 3.
  if (end != text.c_str() && *end == '\0' && scale >= 1 && scale <= largest_scale) {
    out->scale = static_cast<int>(scale);
    return;
  }
  r.warn(setting_scale,
         "not auto, fill or a whole number from 1 to " + std::to_string(largest_scale),
         std::string("using ") + automatic_scale);
}

void read_volume(const Reader &r, Settings *out) {
  // Built before reading, while out->volume still holds the default.
  const std::string instead = "using " + std::to_string(out->volume);
  if (!r.given(setting_volume, std::to_string(out->volume))) return;
  const std::string &text = r.value(setting_volume);
  char *end = nullptr;
  const long volume = std::strtol(text.c_str(), &end, 10);
  if (end != text.c_str() && *end == '\0' && volume >= 0 && volume <= full_volume_percent) {
    out->volume = static_cast<int>(volume);
    return;
  }
  r.warn(setting_volume, "not a whole number from 0 to " + std::to_string(full_volume_percent),
         instead);
}

bool is_reserved(int code) {
  return std::find(std::begin(reserved_keys), std::end(reserved_keys), code) !=
         std::end(reserved_keys);
}

// The keys: first those the file names, in the order of their lines, then
// the defaults of the others; a key already taken leaves its control with
// no key rather than two controls on one key.
void read_keys(const Reader &r, Settings *out) {
  // Only used for the names of the default keys; out->keys already starts at those defaults.
  const Settings defaults;
  bool given[control_count] = {};
  for (int c = 0; c < control_count; ++c) {
    const std::string instead = "using " + key_display_name(defaults.keys[c]);
    if (!r.given(c, key_display_name(defaults.keys[c]))) continue;
    const std::string &text = r.value(c);
    // A deliberate "no key" counts as given, so it ranks by its line, and its code of 0 is skipped
    // when clashes are looked for.
    if (is_no_key_name(text)) {
      out->keys[c] = 0;  // left without a key on purpose
      given[c] = true;
      continue;
    }
    const int code = key_from_name(text);
    // A name with no key or a reserved key keeps the default key and given stays false, so it
    // ranks after every key the file names.
    if (code == 0) {
      r.warn(c, "no key of that name", instead);
    } else if (is_reserved(code)) {
      r.warn(c, "kept for sound, full screen and screenshots", instead);
    } else {
      out->keys[c] = code;
      given[c] = true;
    }
  }
  int order[control_count];
  for (int c = 0; c < control_count; ++c) order[c] = c;
  const auto rank = [&](int c) { return given[c] ? r.line(c) : INT_MAX; };
  std::stable_sort(std::begin(order), std::end(order),
                   [&](int a, int b) { return rank(a) < rank(b); });
  // owner[code] is the control that first took key code, -1 while none has.
  int owner[KEY_MAX];
  std::fill(std::begin(owner), std::end(owner), -1);
  for (const int c : order) {
    const int code = out->keys[c];
    if (code == 0) continue;
    if (owner[code] < 0) {
      owner[code] = c;
      continue;
    }
    // Name the line that made the clash: this one, or the one that took
    // this control's default key.
    const int by = given[c] ? c : owner[code];
    r.warn(
        by,
        key_display_name(code) + " is also " + places[given[c] ? owner[code] : c].name + "'s key",
        std::string("using no key for ") + places[c].name);
    out->keys[c] = 0;
  }
}

}  // namespace

// No range check: setting must lie in [0, setting_count).
SettingPlace setting_place(int setting) { return places[setting]; }

SettingsText scan_settings_text(const std::string &text, const std::string &path,
                                std::FILE *warnings) {
  const Warner warn(path, warnings);
  SettingsText t;
  t.lines = split_config_lines(text);
  // -1 marks a setting that no line gives, so it keeps its default.
  std::fill(std::begin(t.line_of), std::end(t.line_of), -1);
  const ConfigLine *first_bad = nullptr;
  size_t bad_byte = 0;
  int bad_lines = 0;
  for (size_t i = 0; i < t.lines.size(); ++i) {
    const ConfigLine &l = t.lines[i];
    // A line that is not UTF-8 is skipped whatever its kind, so a setting on it keeps its default;
    // is_utf8 is run again only on the first such line to find the offending byte.
    if (!l.utf8) {
      if (bad_lines++ == 0) {
        first_bad = &l;
        is_utf8(l.text, &bad_byte);
      }
      continue;
    }
    switch (l.kind) {
      case LineKind::empty:
      case LineKind::comment:
        break;
      case LineKind::broken_header:
        warn.text(l, "a section header without its \"]\"", "it and the lines under it are ignored");
        break;
      case LineKind::header:
        if (!is_known_section(l.name))
          warn.text(l, "no such section (keys, display, sound, game, online)",
                    "it and the lines under it are ignored");
        break;
      case LineKind::entry: {
        // A negative header means no header line stands above this entry.
        if (l.header < 0) {
          warn.text(l, "before any [section]");
          break;
        }
        const ConfigLine &header = t.lines[l.header];
        if (header.kind == LineKind::broken_header) {
          warn.text(l,
                    "under line " + std::to_string(header.number) + ", a header without its \"]\"");
          break;
        }
        if (!is_known_section(header.name)) break;  // its header was warned about
        // online entries are left for the meeting to read, so they are neither matched nor warned
        // about.
        if (same_config_name(header.name, header_of(online_section))) break;
        const int s = setting_named(header.name, l.name);
        if (s < 0) {
          warn.text(l, "no setting of that name in " + header.name);
        } else if (t.line_of[s] >= 0) {
          warn.text(l, "repeats line " + std::to_string(t.lines[t.line_of[s]].number));
        } else {
          t.line_of[s] = static_cast<int>(i);
        }
        break;
      }
    }
  }
  if (first_bad != nullptr)
    warn.not_utf8(*first_bad, static_cast<unsigned char>(first_bad->text[bad_byte]), bad_lines - 1);
  return t;
}

Settings settings_from_text(const SettingsText &text, const std::string &path,
                            std::FILE *warnings) {
  const Warner warn(path, warnings);
  const Values values = values_of(text);
  const Reader r(text, values, warn);
  Settings out;
  // The warnings come out in this order of reading: keys first, then the other settings in enum
  // order.
  read_keys(r, &out);
  read_yes_no(r, setting_fullscreen, &out.fullscreen);
  read_scale(r, &out);
  read_yes_no(r, setting_sound, &out.sound);
  read_yes_no(r, setting_partner, &out.partner);
  read_volume(r, &out);
  read_yes_no(r, setting_reduced_flashing, &out.reduced_flashing);
  // True whenever the file has a reduced_flashing line, even one whose value is empty or was
  // refused.
  out.flashing_asked = text.line_of[setting_reduced_flashing] >= 0;
  read_yes_no(r, setting_network_line, &out.network_line);
  return out;
}

// Mirrors the readers: scale 0 is written "auto" and fill_scale "fill", words the reader turns
// back into the same values.
std::string setting_value(const Settings &s, int setting) {
  switch (setting) {
    case setting_fullscreen:
      return yes_no(s.fullscreen);
    case setting_scale:
      return s.scale == 0            ? automatic_scale
             : s.scale == fill_scale ? filled_scale
                                     : std::to_string(s.scale);
    case setting_sound:
      return yes_no(s.sound);
    case setting_partner:
      return yes_no(s.partner);
    case setting_volume:
      return std::to_string(s.volume);
    case setting_reduced_flashing:
      return yes_no(s.reduced_flashing);
    case setting_network_line:
      return yes_no(s.network_line);
    default:
      // Every other number is taken as a control index and must be below control_count.
      return key_display_name(s.keys[setting]);
  }
}
