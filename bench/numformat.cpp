// Rendering 1,000,000 values through five number formats beside the C library's snprintf and
// strftime on the same values; each case turns every value into a std::string.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <ctime>
#include <random>
#include <string>
#include <vector>

#include "spreadsheet/vqmNumFormat.h"

using namespace quarlen;

namespace {

// Each case renders this many values per iteration.
constexpr size_t kCount = 1000000;

const std::vector<double>& Numbers() {
  static const std::vector<double> values = [] {
    std::mt19937_64 random(42);
    // The exponent is uniform in [-3, 9), so magnitudes spread evenly over 0.001 up to 1e9 per
    // decade. For example, an exponent of 2.5 gives about 316.2, with a random sign.
    std::uniform_real_distribution<double> magnitude(-3, 9);
    std::vector<double> v(kCount);
    for (double& x : v) x = std::copysign(std::pow(10.0, magnitude(random)), (random() & 1) ? 1.0 : -1.0);
    return v;
  }();
  return values;
}

// Date/time values between 1900 and 2064 with a time of day.
const std::vector<double>& Dates() {
  static const std::vector<double> values = [] {
    std::mt19937_64 random(7);
    // Fractional serials carry a time of day, so the time formats have varied hours, minutes and
    // seconds.
    std::uniform_real_distribution<double> serial(61, 60000);
    std::vector<double> v(kCount);
    for (double& x : v) x = serial(random);
    return v;
  }();
  return values;
}

void RenderAll(benchmark::State& state, const char* format, const std::vector<double>& values) {
  // The format is parsed once outside the timing loop, so only rendering is measured.
  TsNumFormatParams params = ParseNumFormat(format, DefaultFormatSettings());
  const TFormatSettings& settings = DefaultFormatSettings();
  for (auto _ : state) {
    size_t total = 0;
    for (double v : values) {
      // Each value becomes a fresh std::string, as in the C library cases.
      std::string text = RenderValue(v, &params, settings);
      total += text.size();
    }
    benchmark::DoNotOptimize(total);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * values.size()));
}

template <class F>
void CLibraryAll(benchmark::State& state, const std::vector<double>& values, F write) {
  // Each lambda writes into this buffer and returns the length. A std::string is built from it, so
  // both sides pay one string per value.
  char buffer[64];
  for (auto _ : state) {
    size_t total = 0;
    for (double v : values) {
      size_t n = write(buffer, sizeof(buffer), v);
      std::string text(buffer, n);
      total += text.size();
    }
    benchmark::DoNotOptimize(total);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * values.size()));
}

// A serial date as the C library's broken-down time (UTC, no zone).
std::tm SerialToTm(double serial) {
  // For example, serial 25570.5 gives (1.5 * 86400) = 129,600 seconds. llround rounds to the
  // nearest second before the conversion.
  std::time_t seconds = static_cast<std::time_t>(std::llround((serial - 25569.0) * 86400.0));
  std::tm tm{};
  // gmtime_r applies no time zone, so the hours match the serial's fraction.
  gmtime_r(&seconds, &tm);
  return tm;
}

void BM_General(benchmark::State& s) { RenderAll(s, "General", Numbers()); }
void BM_General_snprintf(benchmark::State& s) {
  // 15 significant digits is the C-side counterpart of General.
  CLibraryAll(s, Numbers(), [](char* b, size_t n, double v) { return size_t(std::snprintf(b, n, "%.15g", v)); });
}
void BM_Grouped(benchmark::State& s) { RenderAll(s, "#,##0.00", Numbers()); }
void BM_Grouped_snprintf(benchmark::State& s) {
  CLibraryAll(s, Numbers(), [](char* b, size_t n, double v) { return size_t(std::snprintf(b, n, "%.2f", v)); });
}
void BM_Percent(benchmark::State& s) { RenderAll(s, "0.00%", Numbers()); }
void BM_Percent_snprintf(benchmark::State& s) {
  // The C side multiplies by 100 itself, as a percent format does before rendering.
  CLibraryAll(s, Numbers(), [](char* b, size_t n, double v) { return size_t(std::snprintf(b, n, "%.2f%%", v * 100)); });
}
void BM_Date(benchmark::State& s) { RenderAll(s, "m/d/yyyy", Dates()); }
void BM_Date_strftime(benchmark::State& s) {
  CLibraryAll(s, Dates(), [](char* b, size_t n, double v) {
    std::tm tm = SerialToTm(v);
    return std::strftime(b, n, "%m/%d/%Y", &tm);
  });
}
void BM_Time(benchmark::State& s) { RenderAll(s, "h:mm:ss AM/PM", Dates()); }
void BM_Time_strftime(benchmark::State& s) {
  CLibraryAll(s, Dates(), [](char* b, size_t n, double v) {
    std::tm tm = SerialToTm(v);
    return std::strftime(b, n, "%I:%M:%S %p", &tm);
  });
}

}  // namespace

BENCHMARK(BM_General)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_General_snprintf)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Grouped)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Grouped_snprintf)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Percent)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Percent_snprintf)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Date)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Date_strftime)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Time)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Time_strftime)->Unit(benchmark::kMillisecond);
// Supplies main, which runs every case registered above.
BENCHMARK_MAIN();
