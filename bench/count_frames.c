/* Counts the frames the game shows: an LD_PRELOAD shim over the X call that
   sends a picture to the window (XShmPutImage, and XPutImage where shared
   memory is not there), printing once a second on stderr how many went out.
   Build: cc -shared -fPIC -O2 -o count_frames.so bench/count_frames.c -ldl
   Use:   LD_PRELOAD=./count_frames.so polarity 2>frames.log */
#define _GNU_SOURCE
#include <X11/Xlib.h>
#include <X11/extensions/XShm.h>
#include <dlfcn.h>
#include <stdio.h>
#include <time.h>

static void count_frame(void) {
  static long frames;
  static time_t second;
  ++frames;
  const time_t now = time(NULL);
  if (now != second) {
    if (second) fprintf(stderr, "frames %ld\n", frames);
    frames = 0;
    second = now;
  }
}

typedef Bool (*shm_put_fn)(Display *, Drawable, GC, XImage *, int, int, int, int, unsigned int,
                           unsigned int, Bool);
typedef int (*put_fn)(Display *, Drawable, GC, XImage *, int, int, int, int, unsigned int,
                      unsigned int);

Bool XShmPutImage(Display *display, Drawable d, GC gc, XImage *image, int src_x, int src_y,
                  int dst_x, int dst_y, unsigned int width, unsigned int height, Bool send_event) {
  static shm_put_fn real;
  if (!real) real = (shm_put_fn)dlsym(RTLD_NEXT, "XShmPutImage");
  count_frame();
  return real(display, d, gc, image, src_x, src_y, dst_x, dst_y, width, height, send_event);
}

int XPutImage(Display *display, Drawable d, GC gc, XImage *image, int src_x, int src_y, int dst_x,
              int dst_y, unsigned int width, unsigned int height) {
  static put_fn real;
  if (!real) real = (put_fn)dlsym(RTLD_NEXT, "XPutImage");
  count_frame();
  return real(display, d, gc, image, src_x, src_y, dst_x, dst_y, width, height);
}
