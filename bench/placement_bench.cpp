// Whole placement runs with the indexed occupancy test of `map` against the
// plain scan, on the same inputs. The scan runs once per input; its time and
// the ratio to the indexed run appear as counters beside each indexed run.
// Reading the inputs alone is timed too, and the five passes alone, without
// the scan (`--benchmark_filter=passes`). Google Benchmark's flags apply.
#include <benchmark/benchmark.h>

#include <chrono>
#include <iterator>
#include <string>

#include "grid.h"
#include "inputs.h"
#include "linear_placement.h"
#include "map.h"

namespace {

const inputs::named all[] = {
    {"tiny", inputs::tiny}, {"crowded", inputs::crowded}, {"mid", inputs::mid}};

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Reads `text` and places its labels as the program does; the result file's text.
std::string indexed(const std::string& text) {
  map m("bench", text);
  m.count = 0;
  for (int k = 0; k < passes; ++k) m.run();
  return m.result();
}

// The same with the plain scan.
std::string linear(const std::string& text) {
  map m("bench", text);
  linear_place(m.fred);
  return m.result();
}

void placement(benchmark::State& state, std::size_t at) {
  const std::string text = all[at].make();
  // Google Benchmark calls this more than once to settle the number of
  // iterations; the scan is slow enough to be timed only once.
  static double linear_seconds[std::size(all)] = {};
  static std::string linear_result[std::size(all)];
  if (linear_seconds[at] == 0) {
    const auto start = std::chrono::steady_clock::now();
    linear_result[at] = linear(text);
    linear_seconds[at] = seconds_since(start);
  }

  std::string result;
  double total = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    result = indexed(text);
    total += seconds_since(start);
    benchmark::DoNotOptimize(result);
  }
  if (result != linear_result[at]) state.SkipWithError("the indexed run placed labels differently");
  const double per_run = total / static_cast<double>(state.iterations());
  state.counters["linear_ms"] = linear_seconds[at] * 1e3;
  state.counters["indexed_ms"] = per_run * 1e3;
  state.counters["ratio"] = linear_seconds[at] / per_run;
}

// Reading the cities of an input's text alone: making the map, which also
// builds its index, less building an index of the same cities again.
void reading(benchmark::State& state, std::size_t at) {
  const std::string text = all[at].make();
  double read = 0, index = 0;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    const map m("bench", text);
    const double made = seconds_since(start);
    start = std::chrono::steady_clock::now();
    grid again;
    again.build(m.fred);
    const double built = seconds_since(start);
    read += made - built;
    index += built;
    benchmark::DoNotOptimize(again);
  }
  state.counters["read_ms"] = read / static_cast<double>(state.iterations()) * 1e3;
  state.counters["index_ms"] = index / static_cast<double>(state.iterations()) * 1e3;
}

// The five passes of the program on a map read before the clock starts, a
// copy of it for each run.
void five_passes(benchmark::State& state, std::size_t at) {
  const map read("bench", all[at].make());
  for (auto _ : state) {
    state.PauseTiming();
    map m = read;
    m.count = 0;
    state.ResumeTiming();
    for (int k = 0; k < passes; ++k) m.run();
    benchmark::DoNotOptimize(m.count);
  }
}

}  // namespace

int main(int argc, char** argv) {
  for (std::size_t at = 0; at < std::size(all); ++at) {
    benchmark::RegisterBenchmark((std::string("placement/") + all[at].name).c_str(), placement, at)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark((std::string("reading/") + all[at].name).c_str(), reading, at)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark((std::string("passes/") + all[at].name).c_str(), five_passes, at)
        ->Unit(benchmark::kMillisecond);
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
