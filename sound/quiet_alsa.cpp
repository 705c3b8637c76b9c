#include "sound/quiet_alsa.h"

#include <alsa/asoundlib.h>

namespace {

// Without a sound card the game runs silently, as it should; nothing here
// is the player's business.
void ignore_alsa_error(const char *, int, const char *, int, const char *, ...) {}

}  // namespace

void quiet_alsa() { snd_lib_error_set_handler(ignore_alsa_error); }
