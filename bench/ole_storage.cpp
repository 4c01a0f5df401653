// Compound documents: writing and reading a 20 MB stream, in memory and through a file.
// `bench_ole_storage --write-file NAME` only writes the container, for bench/ole_storage.sh.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/UStreams.h"
#include "spreadsheet/biff/olestorage.h"

using namespace quarlen;

namespace {

// 20,000,000 bytes, decimal, so throughput is per stream byte.
constexpr size_t kSize = 20 * 1000 * 1000;

TMemoryStream& Content() {
  // Built once on first use and shared by every case and by --write-file.
  static TMemoryStream content = [] {
    TMemoryStream m;
    std::string block(1 << 20, '\0');
    // Every byte stays below 251, so the 1 MiB block is a repeating non-constant pattern.
    for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>((i * 131 + 7) % 251);
    for (size_t done = 0; done < kSize; done += block.size())
      m.WriteBuffer(block.data(), std::min(block.size(), kSize - done));
    return m;
  }();
  return content;
}

std::string TempFile(const char* name) {
  const char* dir = std::getenv("TMPDIR");
  // An unset or empty TMPDIR falls back to /tmp.
  return std::string(dir && *dir ? dir : "/tmp") + "/" + name;
}

void BM_WriteOLEStream(benchmark::State& state) {
  TMemoryStream target;
  for (auto _ : state) {
    TOLEStorage().WriteOLEStream(target, Content(), "Workbook");
    benchmark::DoNotOptimize(target.Memory());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kSize));
}

void BM_ReadOLEStream(benchmark::State& state) {
  TMemoryStream container, out;
  // The container is written once before the loop, so only reading is timed.
  TOLEStorage().WriteOLEStream(container, Content(), "Workbook");
  for (auto _ : state) {
    TOLEStorage().ReadOLEStream(container, "Workbook", out);
    benchmark::DoNotOptimize(out.Memory());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kSize));
}

void BM_WriteOLEFile(benchmark::State& state) {
  std::string name = TempFile("bench_ole_write.xls");
  // Each iteration writes the whole file again, and it is removed only after the loop.
  for (auto _ : state) TOLEStorage().WriteOLEFile(name, Content(), true, "Workbook");
  std::remove(name.c_str());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kSize));
}

void BM_ReadOLEStreamFromFile(benchmark::State& state) {
  std::string name = TempFile("bench_ole_read.xls");
  TOLEStorage().WriteOLEFile(name, Content(), true, "Workbook");
  TMemoryStream out;
  for (auto _ : state) {
    // The file is reopened each iteration, so opening counts toward the read.
    TFileStream file(name, TFileStream::fmOpenRead);
    TOLEStorage().ReadOLEStream(file, "Workbook", out);
    benchmark::DoNotOptimize(out.Memory());
  }
  std::remove(name.c_str());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kSize));
}

BENCHMARK(BM_WriteOLEStream)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadOLEStream)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteOLEFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadOLEStreamFromFile)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--write-file") == 0) {
    // Writes the container and exits without initializing Google Benchmark.
    TOLEStorage().WriteOLEFile(argv[2], Content(), true, "Workbook");
    return 0;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
