/* Counts the frames the game shows: an LD_PRELOAD shim over Allegro's blit
   that prints, once a second on stderr, how many blits reached the screen.
   Build: cc -shared -fPIC -O2 -o count_frames.so bench/count_frames.c -ldl
   Use:   LD_PRELOAD=./count_frames.so polarity 2>frames.log */
#define _GNU_SOURCE
#include <allegro.h>
#include <dlfcn.h>
#include <stdio.h>
#include <time.h>

typedef void (*blit_fn)(BITMAP *, BITMAP *, int, int, int, int, int, int);

void blit(BITMAP *source, BITMAP *dest, int source_x, int source_y, int dest_x, int dest_y,
          int width, int height) {
  static blit_fn real_blit;
  static long frames;
  static time_t second;
  if (!real_blit) real_blit = (blit_fn)dlsym(RTLD_NEXT, "blit");
  real_blit(source, dest, source_x, source_y, dest_x, dest_y, width, height);
  if (dest != screen) return;
  ++frames;
  const time_t now = time(NULL);
  if (now != second) {
    if (second) fprintf(stderr, "frames %ld\n", frames);
    frames = 0;
    second = now;
  }
}
