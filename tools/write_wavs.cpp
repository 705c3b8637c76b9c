// Writes the game's three synthesised sound effects as WAV files, to hear
// them without playing: write_wavs <directory> makes buzz1.wav, buzz2.wav
// and pole_change.wav there (16-bit PCM, mono, at the samples' rate).
#include "sound/samples.h"

#include <allegro.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

void put16(Bytes &out, unsigned v) {
  out.push_back(v & 0xFF);
  out.push_back((v >> 8) & 0xFF);
}

void put32(Bytes &out, std::uint32_t v) {
  put16(out, v & 0xFFFF);
  put16(out, v >> 16);
}

void put_tag(Bytes &out, const char (&tag)[5]) { out.insert(out.end(), tag, tag + 4); }

// A RIFF/WAVE file of a 16-bit mono sample. Allegro's 16-bit values are
// unsigned around 32768, a WAV's are signed around 0: flipping the top bit
// subtracts 32768.
Bytes wav_file(const SAMPLE &sample) {
  constexpr unsigned channels = 1, bytes_per_value = 2, fmt_size = 16, pcm = 1;
  const std::uint32_t data_size = sample.len * bytes_per_value;
  Bytes out;
  put_tag(out, "RIFF");
  put32(out, 4 + (8 + fmt_size) + (8 + data_size));
  put_tag(out, "WAVE");
  put_tag(out, "fmt ");
  put32(out, fmt_size);
  put16(out, pcm);
  put16(out, channels);
  put32(out, sample.freq);
  put32(out, sample.freq * channels * bytes_per_value);
  put16(out, channels * bytes_per_value);
  put16(out, sample.bits);
  put_tag(out, "data");
  put32(out, data_size);
  const auto *values = static_cast<const unsigned short *>(sample.data);
  for (unsigned long i = 0; i < sample.len; ++i) put16(out, values[i] ^ 0x8000u);
  return out;
}

bool write_file(const std::string &path, const Bytes &bytes) {
  std::ofstream file(path, std::ios::binary);
  file.write(reinterpret_cast<const char *>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
  file.close();
  return static_cast<bool>(file);
}

}  // namespace

int main(int argc, char *argv[]) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: write_wavs <directory>\n");
    return 2;
  }
  // No display and no sound device are needed to make samples.
  if (install_allegro(SYSTEM_NONE, &errno, atexit) != 0) {
    std::fprintf(stderr, "write_wavs: Allegro did not start\n");
    return 1;
  }
  generate_samples();
  const struct {
    const char *name;
    SAMPLE *sample;
  } effects[] = {{"buzz1.wav", buzz1}, {"buzz2.wav", buzz2}, {"pole_change.wav", pole_change}};
  for (const auto &effect : effects) {
    const std::string path = std::string(argv[1]) + "/" + effect.name;
    if (!effect.sample || !write_file(path, wav_file(*effect.sample))) {
      std::fprintf(stderr, "write_wavs: cannot write %s\n", path.c_str());
      return 1;
    }
  }
  return 0;
}
END_OF_MAIN()
