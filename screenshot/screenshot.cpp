/*
 * Saves a bitmap as an 8-bit RGB PNG in a folder chosen for pictures. screenshot_folder tries
 * XDG_PICTURES_DIR from the environment, then the entry in user-dirs.dirs (parsed by
 * pictures_dir_in_user_dirs), then ~/Pictures, then the current directory. save_screenshot takes
 * the first free time-stamped name of this second and hands it to write_png. write_png creates the
 * file exclusively, converts the pixels, encodes them through libpng and deletes the file on any
 * failure, giving the path and reason in *error.
 */
#include "screenshot/screenshot.h"

#include <fcntl.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string_view>
#include <vector>

namespace {

constexpr int rgb_bytes = 3;
constexpr int png_bit_depth = 8;
constexpr int most_copies = 100;  // shots taken within one second
constexpr size_t message_size = 200;
constexpr mode_t new_file_mode = 0644;

bool is_folder(const char *path) {
  struct stat info;
  // A null or empty path is refused before stat. stat follows links, so a link to a folder counts.
  return path != nullptr && path[0] != '\0' && stat(path, &info) == 0 && S_ISDIR(info.st_mode);
}

// The rows of picture as 8-bit RGB, top row first.
std::vector<png_byte> rgb_rows(BITMAP *picture) {
  // The product is taken in size_t from the first factor on, so it cannot overflow int.
  std::vector<png_byte> rows(static_cast<size_t>(picture->w) * picture->h * rgb_bytes);
  const int depth = bitmap_color_depth(picture);
  size_t at = 0;
  for (int y = 0; y < picture->h; ++y) {
    for (int x = 0; x < picture->w; ++x) {
      const int colour = getpixel(picture, x, y);
      rows[at++] = static_cast<png_byte>(getr_depth(depth, colour));
      rows[at++] = static_cast<png_byte>(getg_depth(depth, colour));
      rows[at++] = static_cast<png_byte>(getb_depth(depth, colour));
    }
  }
  return rows;
}

// libpng's way out of an error: the message kept, back to encode's setjmp.
void png_failed(png_structp png, png_const_charp message) {
  // The error pointer is encode's message buffer. Going through %s keeps libpng's text from being
  // read as a format.
  std::snprintf(static_cast<char *>(png_get_error_ptr(png)), message_size, "%s", message);
  // Does not return; control lands back at encode's setjmp with a nonzero value.
  png_longjmp(png, 1);
}

// Encodes rows (w x h, RGB) into file. No object with a destructor lives
// across the setjmp. Returns false with message filled on failure.
bool encode(std::FILE *file, int w, int h, png_bytep *row_pointers, char *message) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, message, png_failed, nullptr);
  if (png == nullptr) {
    std::snprintf(message, message_size, "libpng could not start");
    return false;
  }
  png_infop info = png_create_info_struct(png);
  // setjmp returns 0 on the first pass and nonzero after png_failed. When info is null, || skips
  // setjmp, and the same cleanup runs with a message of its own.
  if (info == nullptr || setjmp(png_jmpbuf(png))) {
    if (info == nullptr) std::snprintf(message, message_size, "libpng could not start");
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_init_io(png, file);
  png_set_IHDR(png, info, w, h, png_bit_depth, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  // libpng keeps these pointers, so the rows must live until png_write_png has run.
  png_set_rows(png, info, row_pointers);
  png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

// Takes lines of the form XDG_PICTURES_DIR="..." with optional blanks around the '='. A later
// valid line replaces an earlier one, and an invalid line leaves the earlier result. For example,
// "$HOME/Pictures" with home /home/u gives /home/u/Pictures.
std::string pictures_dir_in_user_dirs(const std::string &text, const std::string &home) {
  constexpr std::string_view name = "XDG_PICTURES_DIR";
  constexpr std::string_view home_prefix = "$HOME";
  std::string found;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    std::size_t at = line.find_first_not_of(" \t");
    if (at == std::string::npos || line.compare(at, name.size(), name) != 0) continue;
    at = line.find_first_not_of(" \t", at + name.size());
    // Also rejects a longer name such as XDG_PICTURES_DIRX that only starts with the wanted one.
    if (at == std::string::npos || line[at] != '=') continue;
    at = line.find_first_not_of(" \t", at + 1);
    if (at == std::string::npos || line[at] != '"') continue;
    std::string value;
    bool closed = false;
    for (++at; at < line.size(); ++at) {
      if (line[at] == '"') {
        closed = true;
        break;
      }
      // A backslash takes the next character as it is; a trailing backslash is kept itself.
      if (line[at] == '\\' && at + 1 < line.size()) ++at;
      value += line[at];
    }
    // A line without a closing quote is skipped.
    if (!closed) continue;
    // "$HOME" alone is how the desktop turns a folder off: not a folder.
    if (value.compare(0, home_prefix.size(), home_prefix) == 0) {
      // Also rejects "$HOMEx" and any "$HOME" value when home is unknown.
      if (home.empty() || value.size() == home_prefix.size() || value[home_prefix.size()] != '/')
        continue;
      found = home + value.substr(home_prefix.size());
    } else if (!value.empty() && value[0] == '/') {
      // A relative value is ignored.
      found = value;
    }
  }
  return found;
}

std::string screenshot_folder() {
  const char *pictures = std::getenv("XDG_PICTURES_DIR");
  if (is_folder(pictures)) return pictures;
  const char *home_variable = std::getenv("HOME");
  const std::string home = home_variable ? home_variable : "";
  const char *config = std::getenv("XDG_CONFIG_HOME");
  // XDG_CONFIG_HOME counts only when absolute; without it or HOME there is no config lookup.
  const std::string config_folder = config && config[0] == '/' ? config
                                    : home.empty()             ? ""
                                                               : home + "/.config";
  if (!config_folder.empty()) {
    std::ifstream file(config_folder + "/user-dirs.dirs");
    std::stringstream text;
    // A missing file gives empty text, so no folder is named.
    text << file.rdbuf();
    const std::string named = pictures_dir_in_user_dirs(text.str(), home);
    if (is_folder(named.c_str())) return named;
  }
  if (!home.empty()) {
    const std::string in_home = home + "/Pictures";
    if (is_folder(in_home.c_str())) return in_home;
  }
  return ".";
}

std::string screenshot_name(std::time_t when, int copy) {
  std::tm local{};
  localtime_r(&when, &local);
  // Sized for the expanded stamp with a four-digit year, plus its terminator.
  char stamp[sizeof "polarity-YYYY-MM-DD-HH-MM-SS"];
  std::strftime(stamp, sizeof stamp, "polarity-%Y-%m-%d-%H-%M-%S", &local);
  std::string name = stamp;
  // Copy 1 has no suffix; copy 3 ends "-3.png".
  if (copy > 1) name += "-" + std::to_string(copy);
  return name + ".png";
}

bool write_png(BITMAP *picture, const std::string &path, std::string *error) {
  // O_EXCL fails on an existing file, so a name taken since the access check is reported, never
  // overwritten. The mode is subject to the umask.
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, new_file_mode);
  if (fd < 0) {
    *error = path + ": " + std::strerror(errno);
    return false;
  }
  std::FILE *file = fdopen(fd, "wb");
  if (file == nullptr) {
    close(fd);
    // The file that open created is removed.
    unlink(path.c_str());
    *error = path + ": " + std::strerror(errno);
    return false;
  }
  std::vector<png_byte> rows = rgb_rows(picture);
  std::vector<png_bytep> row_pointers(picture->h);
  for (int y = 0; y < picture->h; ++y)
    row_pointers[y] = rows.data() + static_cast<size_t>(y) * picture->w * rgb_bytes;
  char message[message_size] = "";
  bool written = encode(file, picture->w, picture->h, row_pointers.data(), message);
  // fclose flushes and closes the descriptor. Its failure replaces the message only when encoding
  // succeeded, so libpng's reason is kept.
  if (std::fclose(file) != 0 && written) {
    written = false;
    std::snprintf(message, message_size, "%s", std::strerror(errno));
  }
  if (!written) {
    // Leaves no partial file behind.
    unlink(path.c_str());
    *error = path + ": " + message;
  }
  return written;
}

std::string save_screenshot(BITMAP *picture, const std::string &folder, std::string *error) {
  const std::time_t now = std::time(nullptr);
  // Up to 100 shots share one second's stamp. Taken names are skipped.
  for (int copy = 1; copy <= most_copies; ++copy) {
    const std::string path = folder + "/" + screenshot_name(now, copy);
    if (access(path.c_str(), F_OK) == 0) continue;
    // Stops at the first free name, whether the write succeeds or not.
    return write_png(picture, path, error) ? path : "";
  }
  *error = "too many screenshots within one second in " + folder;
  return "";
}
