#include "sound_capture.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <map>
#include <utility>

namespace {

constexpr int fraction_bits = 8;  // the mixer's sample positions
constexpr int one = 1 << fraction_bits;
constexpr int silence = 0x8000;  // the unsigned 16-bit zero

// The mixer's rounding: it floors each mixed frame, an error of 0 ... 1 that
// read_capture centres; twice that as an RMS leaves a wide margin, and any
// voice left out is thousands of times louder.
constexpr double rounding_rms = 2.0;
// A voice with fewer frames than this in a buffer keeps its gain there.
constexpr int min_refit_frames = 256;
// New voices in one buffer before the search gives up on it; the catch-up
// after a day card can start a pole change and a catch of most balls at once.
constexpr int max_new_voices = 32;

// What the mixer makes of a sample played at a frequency (1000 the recorded
// speed): it converts the frequency to Hz in whole numbers, steps through
// the sample by a fixed step in 1/256 of a value, interpolates linearly, and
// past the last value interpolates towards silence.
std::pair<int, std::vector<double>> mixer_output(const SAMPLE *sample, int frequency) {
  const long long hz =
      frequency == 1000 ? sample->freq : static_cast<long long>(sample->freq) * frequency / 1000;
  const long long step = hz * one / capture_rate;
  const auto *data = static_cast<const std::uint16_t *>(sample->data);
  const long long length = sample->len;
  std::vector<double> wave;
  for (long long pos = 0; pos < length * one; pos += step) {
    const long long i = pos >> fraction_bits;
    const int frac = static_cast<int>(pos & (one - 1));
    const double v1 = static_cast<int>(data[i]) - silence;
    const double v2 = i + 1 < length ? static_cast<int>(data[i + 1]) - silence : 0;
    wave.push_back((v2 * frac + v1 * (one - frac)) / one);
  }
  return {static_cast<int>(step), wave};
}

double dot(const std::vector<double> &a, const std::vector<double> &b) {
  double sum = 0;
  for (std::size_t i = 0; i < a.size(); ++i) sum += a[i] * b[i];
  return sum;
}

// The least-squares gains of the columns for the target (unusable frames
// already zero in all of them), by modified Gram-Schmidt twice over. A
// column that adds nothing new gets the gain 0.
std::vector<double> least_squares(const std::vector<std::vector<double>> &columns,
                                  const std::vector<double> &target) {
  const std::size_t n = columns.size();
  std::vector<std::vector<double>> q(n);
  std::vector<std::vector<double>> r(n, std::vector<double>(n, 0.0));
  for (std::size_t k = 0; k < n; ++k) {
    q[k] = columns[k];
    for (int pass = 0; pass < 2; ++pass)
      for (std::size_t j = 0; j < k; ++j) {
        const double c = dot(q[j], q[k]);
        r[j][k] += c;
        for (std::size_t i = 0; i < q[k].size(); ++i) q[k][i] -= c * q[j][i];
      }
    const double norm = std::sqrt(dot(q[k], q[k]));
    if (norm <= 1e-9 * std::sqrt(dot(columns[k], columns[k])) || norm == 0) {
      std::fill(q[k].begin(), q[k].end(), 0.0);
      continue;
    }
    r[k][k] = norm;
    for (double &x : q[k]) x /= norm;
  }
  std::vector<double> gains(n, 0.0);
  for (std::size_t k = n; k-- > 0;) {
    if (r[k][k] == 0) continue;
    double c = dot(q[k], target);
    for (std::size_t j = k + 1; j < n; ++j) c -= r[k][j] * gains[j];
    gains[k] = c / r[k][k];
  }
  return gains;
}

// Frames [from, from + count) of a voice, zero where it is silent or the
// frame unusable.
std::vector<double> voice_frames(const Heard &voice, const Voicing &voicing, const Channel &channel,
                                 int from, int count) {
  std::vector<double> frames(count, 0.0);
  const int length = static_cast<int>(voicing.wave.size());
  for (int f = std::max(from, voice.start); f < std::min(from + count, voice.start + length); ++f)
    if (channel.usable[f]) frames[f - from] = voicing.wave[f - voice.start];
  return frames;
}

int end_of(const Heard &voice, const std::vector<Voicing> &voicings) {
  return voice.start + static_cast<int>(voicings[voice.voicing].wave.size());
}

bool silent(const Channel &channel, int from) {
  for (int f = from; f < from + mix_block; ++f)
    if (std::fabs(channel.value[f]) > 0.5) return false;
  return true;
}

}  // namespace

std::vector<Voicing> voicings_of(const std::vector<Effect> &effects) {
  std::vector<Voicing> voicings;
  for (Effect effect : effects) {
    const Playback &playback = effect_playback(effect);
    const SAMPLE *sample = *playback.sample;
    if (!sample) continue;
    std::map<int, std::size_t> by_step;
    const int spread = std::max(playback.frequency_spread, 1);
    for (int f = playback.frequency - spread + 1; f <= playback.frequency; ++f) {
      auto [step, wave] = mixer_output(sample, f);
      const auto found = by_step.find(step);
      if (found != by_step.end()) {
        Voicing &same = voicings[found->second];
        same.frequency_low = std::min(same.frequency_low, f);
        same.frequency_high = std::max(same.frequency_high, f);
        continue;
      }
      by_step[step] = voicings.size();
      voicings.push_back({effect, step, f, f, std::move(wave)});
    }
  }
  return voicings;
}

double expected_gain(double volume) {
  return volume / 255 * 0.5 * std::pow(2.0, 1 - volume_per_voice);
}

Capture read_capture(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<unsigned char> bytes{std::istreambuf_iterator<char>(in),
                                         std::istreambuf_iterator<char>()};
  Capture capture;
  const std::size_t frames = bytes.size() / 4;
  for (Channel *channel : {&capture.left, &capture.right}) {
    channel->value.resize(frames);
    channel->usable.resize(frames);
  }
  for (std::size_t f = 0; f < frames; ++f)
    for (int c = 0; c < 2; ++c) {
      const int raw = bytes[4 * f + 2 * c] | bytes[4 * f + 2 * c + 1] << 8;
      Channel &channel = c == 0 ? capture.left : capture.right;
      // The mixer floors; half a unit up centres its rounding on the truth.
      channel.value[f] = raw - silence + 0.5;
      channel.usable[f] = raw != 0 && raw != 0xFFFF;
    }
  return capture;
}

std::vector<Heard> hear(const Channel &channel, const std::vector<Voicing> &voicings) {
  const int frames = static_cast<int>(channel.value.size());
  std::vector<Heard> heard;
  std::vector<std::size_t> active;
  for (int b = 0; b + mix_block <= frames; b += mix_block) {
    std::erase_if(active, [&](std::size_t v) { return end_of(heard[v], voicings) <= b; });

    // The buffer less the voices whose gains stay, the others as columns.
    std::vector<double> target(mix_block);
    for (int f = 0; f < mix_block; ++f)
      target[f] = channel.usable[b + f] ? channel.value[b + f] : 0.0;
    std::vector<std::size_t> refit;
    std::vector<std::vector<double>> columns;
    for (std::size_t v : active) {
      std::vector<double> frames_of =
          voice_frames(heard[v], voicings[heard[v].voicing], channel, b, mix_block);
      const int overlap = std::min(end_of(heard[v], voicings), b + mix_block) - b;
      if (overlap >= min_refit_frames) {
        refit.push_back(v);
        columns.push_back(std::move(frames_of));
      } else {
        for (int f = 0; f < mix_block; ++f) target[f] -= heard[v].gain * frames_of[f];
      }
    }
    int usable = 0;
    for (int f = 0; f < mix_block; ++f) usable += channel.usable[b + f];
    auto rest_of = [&](const std::vector<double> &gains, std::vector<double> &rest) {
      rest = target;
      for (std::size_t k = 0; k < columns.size(); ++k)
        for (int f = 0; f < mix_block; ++f) rest[f] -= gains[k] * columns[k][f];
      return usable ? std::sqrt(dot(rest, rest) / usable) : 0.0;
    };

    std::vector<double> gains(columns.size());
    for (std::size_t k = 0; k < refit.size(); ++k) gains[k] = heard[refit[k]].gain;
    std::vector<double> rest;
    if (rest_of(gains, rest) <= rounding_rms) continue;

    std::vector<int> started;
    bool explained = false;
    while (true) {
      gains = least_squares(columns, target);
      if (rest_of(gains, rest) <= rounding_rms) {
        explained = true;
        break;
      }
      if (static_cast<int>(started.size()) == max_new_voices || usable < mix_block / 2) break;
      // The voicing started here that points most nearly along the rest.
      int best = -1;
      double best_score = 0;
      for (int k = 0; k < static_cast<int>(voicings.size()); ++k) {
        if (std::find(started.begin(), started.end(), k) != started.end()) continue;
        const Heard candidate{b, k, 0, true};
        const std::vector<double> x = voice_frames(candidate, voicings[k], channel, b, mix_block);
        const double norm = std::sqrt(dot(x, x));
        const double score = norm > 0 ? std::fabs(dot(x, rest)) / norm : 0;
        if (score > best_score) {
          best_score = score;
          best = k;
        }
      }
      if (best < 0) break;
      started.push_back(best);
      columns.push_back(
          voice_frames(Heard{b, best, 0, true}, voicings[best], channel, b, mix_block));
    }

    if (!explained) {
      // Lost: nothing sounding now can be told apart until all is quiet.
      for (std::size_t v : active) heard[v].whole = false;
      active.clear();
      while (b + 2 * mix_block <= frames && !silent(channel, b + mix_block)) b += mix_block;
      continue;
    }
    for (std::size_t k = 0; k < refit.size(); ++k) heard[refit[k]].gain = gains[k];
    for (std::size_t k = 0; k < started.size(); ++k) {
      active.push_back(heard.size());
      heard.push_back({b, started[k], gains[refit.size() + k], true});
    }
  }
  return heard;
}

std::optional<Match> measure(const Channel &channel, const std::vector<Heard> &heard,
                             std::size_t which, const std::vector<Voicing> &voicings) {
  const Heard &voice = heard[which];
  const int from = voice.start;
  const int count = static_cast<int>(voicings[voice.voicing].wave.size());
  if (from + count > static_cast<int>(channel.value.size())) return std::nullopt;

  std::vector<double> y(count);
  for (int f = 0; f < count; ++f) y[f] = channel.usable[from + f] ? channel.value[from + f] : 0.0;
  const std::vector<double> x = voice_frames(voice, voicings[voice.voicing], channel, from, count);
  // The others' gains fitted together with this voice's, over its length.
  std::vector<std::vector<double>> columns;
  for (std::size_t v = 0; v < heard.size(); ++v)
    if (v != which && heard[v].start < from + count && end_of(heard[v], voicings) > from)
      columns.push_back(voice_frames(heard[v], voicings[heard[v].voicing], channel, from, count));
  columns.push_back(x);
  const std::vector<double> gains = least_squares(columns, y);
  for (std::size_t k = 0; k + 1 < columns.size(); ++k)
    for (int f = 0; f < count; ++f) y[f] -= gains[k] * columns[k][f];

  auto correlation = [&](const std::vector<double> &wave) {
    const double norms = std::sqrt(dot(wave, wave) * dot(y, y));
    return norms > 0 ? dot(wave, y) / norms : 0.0;
  };
  Match match{correlation(x), dot(x, y) / dot(x, x), 0};
  for (int k = 0; k < static_cast<int>(voicings.size()); ++k)
    if (k != voice.voicing)
      match.runner_up = std::max(
          match.runner_up,
          correlation(voice_frames(Heard{from, k, 0, true}, voicings[k], channel, from, count)));
  return match;
}
