#include "sound/synthesis.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {

constexpr int fold_modulus = 65536;  // values keep their low 16 bits

unsigned short fold(int v) { return static_cast<unsigned short>(std::abs(v) % fold_modulus); }

// Where pass k begins: at least 1, since S(0) begins at 1; at most the end,
// where it changes nothing.
int pass_start(SmoothingPasses passes, int k, int length) {
  const long long start = passes.first + static_cast<long long>(passes.spacing) * k;
  return static_cast<int>(std::min<long long>(std::max<long long>(start, 1), length));
}

}  // namespace

unsigned short buzz1_value(int n) {
  const int nn = n * n;  // at most 19999 * 19999, fits
  return fold(static_cast<int>(std::sin(nn * 2.032312e-7) * 500000));
}

int buzz2_whole(double sum) {
  // Near the tangent's poles the sum could leave the 32-bit range; checked
  // before converting, since converting an out-of-range real is undefined.
  const double whole = std::trunc(sum);
  const bool fits = whole >= INT_MIN && whole <= INT_MAX;  // false for NaN
  return fits ? static_cast<int>(whole) : 0;
}

unsigned short buzz2_fold(int v) {
  // |INT_MIN| needs 33 bits; only the low 16 bits of the product matter.
  const auto magnitude = static_cast<std::uint32_t>(std::llabs(v));
  return static_cast<unsigned short>(magnitude * 1855217u % fold_modulus);
}

unsigned short buzz2_value(int j) {
  const int jj = j * j;
  return buzz2_fold(buzz2_whole(std::sin(j * 9.2312e-6) + std::cos(jj * 9.3212e-6) +
                                std::tan(jj * 1.1e-6 + 120)));
}

unsigned short pole_change_value(int i) {
  return fold(static_cast<int>(std::sin(i * 0.0001 + 10) * (std::sin(-i * 0.009337) * 300000)));
}

void buzz1_values(std::span<unsigned short> e) {
  for (int n = 0; n < static_cast<int>(e.size()); ++n) e[n] = buzz1_value(n);
}

void buzz2_values(std::span<unsigned short> e) {
  const int length = static_cast<int>(e.size());
  if (length == 0) return;
  // The back-to-front fill never reaches e[0]; it is set to 0, the value
  // pole_change begins with.
  e[0] = 0;
  for (int j = 1; j < length; ++j) e[length - j] = buzz2_value(j);
}

void pole_change_values(std::span<unsigned short> e) {
  for (int i = 0; i < static_cast<int>(e.size()); ++i) e[i] = pole_change_value(i);
}

void smoothing_pass(std::span<unsigned short> e, int start) {
  const int length = static_cast<int>(e.size());
  for (int m = std::max(start, 1); m < length; ++m) e[m] = (e[m] + e[m - 1]) / 2;
}

void smooth_straightforward(std::span<unsigned short> e, SmoothingPasses passes) {
  const int length = static_cast<int>(e.size());
  for (int k = 0; k < passes.count; ++k) smoothing_pass(e, pass_start(passes, k, length));
}

#ifdef __SSE2__

// Each pass is a chain: every value waits for the one before it. Passes are
// independent where they do not overlap in time, so a block of passes runs
// as a wavefront: pass g of the block works one value behind pass g - 1, on
// the value g - 1 has just finished. The block's latest values sit in the
// 16-bit lanes of a few SSE registers, lane g holding pass g's; one step
// shifts every lane's value to the next pass and averages, all passes at
// once, so the chains run side by side instead of one after another.
//
// Lanes hold complemented values: the average instruction rounds up, and
// rounding the complements up is rounding the values down.

namespace {

constexpr int lanes_per_register = 8;
constexpr int registers_per_block = 4;  // 16 registers hold values, shifts and masks
constexpr int passes_per_block = lanes_per_register * registers_per_block;
constexpr int top_lane_bytes = 2 * (lanes_per_register - 1);

using Block = __m128i[registers_per_block];

unsigned short complement(unsigned short v) { return static_cast<unsigned short>(~v); }

// Runs `steps` wavefront steps: step i feeds in[i] to the first pass and
// writes the last pass's finished value to out[i]. A lane whose mask is 0 has
// not reached its pass's start yet and passes its value on unchanged.
template <bool all_running>
void run_steps(Block values, const Block running, const unsigned short *in, unsigned short *out,
               int steps) {
  Block v;
#pragma GCC unroll 8
  for (int r = 0; r < registers_per_block; ++r) v[r] = values[r];
  for (int i = 0; i < steps; ++i) {
    // Each lane takes the value of the lane below; the first lane takes the input.
    Block shifted;
    shifted[0] = _mm_or_si128(_mm_slli_si128(v[0], 2), _mm_cvtsi32_si128(complement(in[i])));
#pragma GCC unroll 8
    for (int r = 1; r < registers_per_block; ++r)
      shifted[r] = _mm_or_si128(_mm_slli_si128(v[r], 2), _mm_srli_si128(v[r - 1], top_lane_bytes));
#pragma GCC unroll 8
    for (int r = 0; r < registers_per_block; ++r) {
      const __m128i average = _mm_avg_epu16(shifted[r], v[r]);
      v[r] = all_running ? average
                         : _mm_or_si128(_mm_and_si128(running[r], average),
                                        _mm_andnot_si128(running[r], shifted[r]));
    }
    const int last = _mm_extract_epi16(v[registers_per_block - 1], lanes_per_register - 1);
    out[i] = complement(static_cast<unsigned short>(last));
  }
#pragma GCC unroll 8
  for (int r = 0; r < registers_per_block; ++r) values[r] = v[r];
}

// One block of passes; starts[g] is pass g's first value (1 ... length).
// Step t is the step in which the first pass works on value t, so pass g
// works on value t - g and begins at step starts[g] + g.
void smooth_block(std::span<unsigned short> e, const int (&starts)[passes_per_block]) {
  const int length = static_cast<int>(e.size());
  const int first = *std::min_element(std::begin(starts), std::end(starts));
  if (first >= length) return;

  // Before the earliest start every pass leaves values as they are, so lane g
  // begins with value first - 1 - g.
  alignas(16) unsigned short lanes[passes_per_block];
  for (int g = 0; g < passes_per_block; ++g)
    lanes[g] = first - 1 - g >= 0 ? complement(e[first - 1 - g]) : 0;
  Block values;
  for (int r = 0; r < registers_per_block; ++r)
    values[r] = _mm_load_si128(reinterpret_cast<const __m128i *>(lanes + r * lanes_per_register));

  // Past the end the first pass is fed anything (zeros); those values never
  // reach a finished position. Finished positions below 0 go to a sink.
  static const unsigned short past_end[passes_per_block] = {};
  unsigned short sink[passes_per_block];
  const int first_output_step = passes_per_block - 1;
  const int end_step = length + passes_per_block - 1;

  // The steps split into stretches in which no pass begins and the input and
  // output stay where they are.
  for (int t = first; t < end_step;) {
    int next = end_step;
    if (t < length) next = std::min(next, length);
    if (t < first_output_step) next = std::min(next, first_output_step);
    bool all_running = true;
    alignas(16) unsigned short mask[passes_per_block];
    for (int g = 0; g < passes_per_block; ++g) {
      const int begins = starts[g] + g;
      mask[g] = t >= begins ? 0xFFFF : 0;
      if (t < begins) {
        all_running = false;
        next = std::min(next, begins);
      }
    }
    Block running;
    for (int r = 0; r < registers_per_block; ++r)
      running[r] = _mm_load_si128(reinterpret_cast<const __m128i *>(mask + r * lanes_per_register));
    const unsigned short *in = t < length ? &e[t] : past_end + (t - length);
    unsigned short *out = t >= first_output_step ? &e[t - first_output_step] : sink + (t - first);
    if (all_running) {
      run_steps<true>(values, running, in, out, next - t);
    } else {
      run_steps<false>(values, running, in, out, next - t);
    }
    t = next;
  }
}

}  // namespace

void smooth(std::span<unsigned short> e, SmoothingPasses passes) {
  const int length = static_cast<int>(e.size());
  for (int k0 = 0; k0 < passes.count; k0 += passes_per_block) {
    // A block short of passes fills up with passes that start at the end.
    int starts[passes_per_block];
    for (int g = 0; g < passes_per_block; ++g)
      starts[g] = k0 + g < passes.count ? pass_start(passes, k0 + g, length) : length;
    smooth_block(e, starts);
  }
}

#else

// Without SSE2 the passes run one after another.
void smooth(std::span<unsigned short> e, SmoothingPasses passes) {
  smooth_straightforward(e, passes);
}

#endif
