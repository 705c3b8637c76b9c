// Benchmarks of the game's hot paths. Each goal is a ratio to a reference
// measured in the same run; see bench/README.md.
#include <benchmark/benchmark.h>

BENCHMARK_MAIN();
