/*
 * Maps each picture file name to the global bitmap pointer it fills. Loading finds each file among
 * candidate media directories, reads it once, and checks and loads it from memory into that
 * pointer. The same table drives destroying, indexed lookup and file names, so its order is the
 * order that loaded_picture and picture_file_name index.
 */
#include "pictures/pictures.h"

#include "pictures/canvas.h"
#include "pictures/picture_check.h"
#include "pictures/picture_memory.h"

#include <filesystem>
#include <iterator>
#include <system_error>
#include <utility>
#include <vector>

namespace {

struct PictureFile {
  const char *name;
  BITMAP **target;
};

// The load order is fixed: brain, title, magnets, balls, banana, day, digits.
const PictureFile picture_files[] = {
    {"brain.bmp", &bg},          {"title.bmp", &title},   {"magnet1.bmp", &magnet[0]},
    {"magnet2.bmp", &magnet[1]}, {"ball1.bmp", &ball[0]}, {"ball2.bmp", &ball[1]},
    {"bnana.bmp", &bnana},       {"day.bmp", &day_bmp},   {"0.bmp", &number[0]},
    {"1.bmp", &number[1]},       {"2.bmp", &number[2]},   {"3.bmp", &number[3]},
    {"4.bmp", &number[4]},       {"5.bmp", &number[5]},   {"6.bmp", &number[6]},
    {"7.bmp", &number[7]},       {"8.bmp", &number[8]},   {"9.bmp", &number[9]},
};
// Keeps the table and picture_count in step; loaded_picture and picture_file_name index it
// directly, so i must lie in 0 ... picture_count - 1.
static_assert(std::size(picture_files) == picture_count);

#ifndef POLARITY_MEDIA_FROM_BINDIR
// An empty default turns the matching place off, since media_places tests only the first
// character.
#define POLARITY_MEDIA_FROM_BINDIR ""
#endif
#ifndef POLARITY_INSTALLED_MEDIA
#define POLARITY_INSTALLED_MEDIA ""
#endif

// The directory of the running executable, or "" when it cannot be told.
// The kernel's link first: Allegro's answer needs its system driver, which
// a check without a display runs without (it then says "./").
std::filesystem::path executable_dir() {
  std::error_code ec;
  std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec || !exe.is_absolute()) {
    char path[1024] = "";
    get_executable_name(path, sizeof path);
    exe = path;
  }
  // Only an absolute path is kept; a relative one such as "./" yields "", and media_places then
  // adds no executable-relative place.
  if (!exe.is_absolute()) return {};
  return exe.parent_path();
}

// The first entry is always the relative "media"; the others are left out when the executable's
// directory is unknown or the macro is empty.
std::vector<std::string> media_places() {
  std::vector<std::string> places{"media"};
  const std::filesystem::path exe_dir = executable_dir();
  if (!exe_dir.empty()) {
    places.push_back((exe_dir / "media").string());
    if (*POLARITY_MEDIA_FROM_BINDIR)
      places.push_back((exe_dir / POLARITY_MEDIA_FROM_BINDIR).lexically_normal().string());
  }
  if (*POLARITY_INSTALLED_MEDIA) places.push_back(POLARITY_INSTALLED_MEDIA);
  return places;
}

}  // namespace

std::string find_picture(const std::string &name, std::string *looked) {
  std::string tried;
  for (const std::string &dir : media_places()) {
    std::string path = dir + "/" + name;
    std::error_code ec;
    // A failed status check counts as absent, and a folder or device under the name is skipped
    // too.
    if (std::filesystem::is_regular_file(path, ec)) return path;
    if (!tried.empty()) tried += ", ";
    tried += path;
  }
  if (looked) *looked = tried;
  return "";
}

bool load_pictures(std::string *error) {
  for (const PictureFile &file : picture_files) {
    std::string looked;
    std::string path = find_picture(file.name, &looked);
    if (path.empty()) {
      if (error)
        *error = "polarity: cannot find picture " + std::string(file.name) + " (looked in " +
                 looked + ")";
      return false;
    }
    // The file is read once: what is checked is what is loaded, even if the
    // file is replaced meanwhile.
    std::vector<unsigned char> bytes;
    std::string problem = read_picture_file(path, &bytes);
    // load_picture_bytes is skipped when reading failed, which leaves problem holding the read
    // error for the message below.
    if (problem.empty()) *file.target = load_picture_bytes(std::move(bytes), &problem);
    if (!*file.target) {
      if (error) *error = "polarity: cannot read picture " + path + ": " + problem;
      return false;
    }
  }
  return true;
}

void destroy_pictures() {
  if (buffer) destroy_bitmap(buffer);
  buffer = nullptr;
  for (const PictureFile &file : picture_files) {
    // Nulling after destroying lets a second call, or a later load_pictures, start clean.
    if (*file.target) destroy_bitmap(*file.target);
    *file.target = nullptr;
  }
}

BITMAP *loaded_picture(int i) { return *picture_files[i].target; }

const char *picture_file_name(int i) { return picture_files[i].name; }
