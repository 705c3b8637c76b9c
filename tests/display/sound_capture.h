// Hearing the game in a capture of Allegro's mixer output: what the mixer
// makes of each effect, and a search that takes a capture apart into the
// voices that sound in it.
#pragma once

#include "sound/samples.h"

#include <optional>
#include <string>
#include <vector>

// Allegro 4's mixer behind its ALSA driver: frames a second, and the mix
// buffer in frames; a voice starts on the first frame of the buffer mixed
// after its play_sample.
constexpr int capture_rate = 44100;
constexpr int mix_block = 1024;

// One way an effect can sound: its sample at one resampling step. All the
// frequencies that give the same step sound alike.
struct Voicing {
  Effect effect;
  int step;  // sample values a frame, in 1/256
  int frequency_low, frequency_high;
  std::vector<double> wave;  // the mixer's output at gain 1, in sample values about 0
};

// Every voicing of each effect, from the game's samples (generate_samples
// must have run) and its playback table.
std::vector<Voicing> voicings_of(const std::vector<Effect> &effects);

// The gain of a voice in one channel at the centre pan for play_sample's
// volume: volume / 255 x 0.5 x 2^(1 - volume_per_voice).
double expected_gain(double volume);

// One channel of a capture: values about 0, and whether the mixer left each
// frame unclipped.
struct Channel {
  std::vector<double> value;
  std::vector<char> usable;
};

// Both channels of a raw capture (unsigned 16-bit little-endian stereo) as
// the file stands now, whole frames only.
struct Capture {
  Channel left, right;
};
Capture read_capture(const std::string &path);

// A voice found in a channel: its first frame, its voicing (an index into
// the voicings searched) and its gain as fitted where it was found. whole:
// everything else sounding with it was heard too, until it ended.
struct Heard {
  int start;
  int voicing;
  double gain;
  bool whole;
};

// Walks the channel a mix buffer at a time, less the voices already heard.
// Where more than the mixer's rounding remains, new voices start: it takes
// the voicings that best explain the rest one at a time, refitting every
// gain together, until only rounding remains. Where none do, it loses track
// until the next silent buffer.
std::vector<Heard> hear(const Channel &channel, const std::vector<Voicing> &voicings);

// How a heard voice matches the channel over its whole length once the other
// heard voices that overlap it are subtracted, with gains fitted over that
// length: the normalised correlation, the gain, and the highest correlation
// of the same rest with any other voicing started at the same frame.
// nullopt while the voice runs past the end of the capture.
struct Match {
  double correlation;
  double gain;
  double runner_up;
};
std::optional<Match> measure(const Channel &channel, const std::vector<Heard> &heard,
                             std::size_t which, const std::vector<Voicing> &voicings);
