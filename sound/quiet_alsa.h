// Keeps libasound's own complaints (nine lines of them when there is no
// sound card) off stderr, which then holds only the game's own lines.
#pragma once

// Gives libasound an error handler that prints nothing. Called by
// initialize before install_sound, whose ALSA driver is the one that talks.
void quiet_alsa();
