#include "pictures/picture_memory.h"

#include "pictures/picture_check.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <span>

namespace {

// A read-only packfile over bytes in memory: Allegro's loader reads through
// these, and nothing writes.
struct Reader {
  std::span<const unsigned char> bytes;
  std::size_t at = 0;
};

Reader &reader(void *userdata) { return *static_cast<Reader *>(userdata); }

int close_reader(void *) { return 0; }  // the bytes belong to the caller

int get_byte(void *userdata) {
  Reader &r = reader(userdata);
  return r.at < r.bytes.size() ? r.bytes[r.at++] : EOF;
}

int unget_byte(int c, void *userdata) {
  Reader &r = reader(userdata);
  if (r.at == 0) return EOF;
  --r.at;
  return c;
}

long read_bytes(void *p, long n, void *userdata) {
  Reader &r = reader(userdata);
  const std::size_t count = std::min<std::size_t>(std::max(n, 0L), r.bytes.size() - r.at);
  if (count > 0) std::memcpy(p, r.bytes.data() + r.at, count);
  r.at += count;
  return static_cast<long>(count);
}

int put_byte(int, void *) { return EOF; }
long write_bytes(const void *, long, void *) { return 0; }

// Allegro seeks forward from where it is; past the end is an error.
int seek(void *userdata, int offset) {
  Reader &r = reader(userdata);
  if (offset < 0 || static_cast<std::size_t>(offset) > r.bytes.size() - r.at) return -1;
  r.at += static_cast<std::size_t>(offset);
  return 0;
}

int at_end(void *userdata) {
  const Reader &r = reader(userdata);
  return r.at >= r.bytes.size();
}

int no_error(void *) { return 0; }

const PACKFILE_VTABLE memory_vtable = {close_reader, get_byte, unget_byte, read_bytes, put_byte,
                                       write_bytes,  seek,     at_end,     no_error};

}  // namespace

BITMAP *load_picture_bytes(std::vector<unsigned char> bytes, std::string *problem) {
  // Allegro's loader trusts every header field: a bad picture must be
  // refused before it sees it.
  *problem = picture_problem(bytes);
  if (!problem->empty()) return nullptr;
  clear_alpha(bytes);
  Reader memory{bytes};
  PACKFILE *file = pack_fopen_vtable(&memory_vtable, &memory);
  if (!file) {
    *problem = "there is no memory to read it";
    return nullptr;
  }
  BITMAP *picture = load_bmp_pf(file, desktop_palette);
  pack_fclose(file);
  if (!picture) *problem = "Allegro 4 cannot load it";
  return picture;
}
