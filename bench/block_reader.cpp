// The block text reader and the line counter on generated files (Google Benchmark), plus a
// whole-file mode that bench/block_reader.sh compares with `wc -l`:
//   bench_block_reader --generate FILE BYTES   writes a UTF-8 file of delimited rows
//   bench_block_reader --read FILE             reads it line by line; prints lines, seconds, peak memory
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "text/UBlockTextReader.h"
#include "text/UEncoding.h"
#include "text/ULineCount.h"

using namespace quarlen;

namespace {

// Rows of 30 to 150 bytes, one in twenty with multi-byte characters, a few blank lines.
std::string GenerateRows(size_t bytes, uint32_t seed = 42) {
  // GenerateRows draws from only the first three entries unless r % 20 == 0; then it draws from
  // all eight. So the later entries with multi-byte characters show up in about one row in twenty.
  static const char* names[] = {"Smith", "M\xC3\xBCller", "Garc\xC3\xAD" "a", "\xE5\xB1\xB1\xE7\x94\xB0",
                                "O'Brien", "Nguy\xE1\xBB\x85n", "Ivanova", "Lee"};
  // A fixed seed makes the same seed always give the same text, so runs and modes compare
  // identical bytes.
  std::mt19937 random(seed);
  std::string text;
  // The loop overshoots bytes by at most one row. A row is at most about 138 bytes (6-digit id,
  // 8-byte name, date, amount, 99 quoted letters), so the reserved capacity is never exceeded.
  text.reserve(bytes + 256);
  while (text.size() < bytes) {
    uint32_t r = random();
    // About one draw in 97 yields an empty line instead of a row, so the reader also meets blank
    // lines.
    if (r % 97 == 0) {
      text += '\n';
      continue;
    }
    text += std::to_string(r % 1000000);
    text += ',';
    // Different bit ranges of the same draw pick the name, month, amount and text, so one random()
    // call fills a whole row.
    text += names[(r >> 8) % (r % 20 == 0 ? 8 : 3)];
    text += ",2024-";
    text += std::to_string(1 + (r >> 12) % 12);
    text += "-17,";
    text += std::to_string((r >> 4) % 100000) + "." + std::to_string(r % 100);
    text += ",\"";
    // The quoted field is a run of 10 to 99 copies of one lowercase letter; for example (r >> 16)
    // % 90 == 5 gives 15 letters.
    text.append(10 + (r >> 16) % 90, static_cast<char>('a' + (r >> 24) % 26));
    text += "\"\n";
  }
  return text;
}

std::string TempFile(const std::string& name, const std::string& bytes) {
  // The normalized encoding name goes into the file name, so each encoding case writes its own
  // file.
  std::string path = (std::filesystem::temp_directory_path() / ("quarlen-bench-" + name)).string();
  // The temporary ofstream is destroyed at the end of this statement, so the bytes are flushed
  // before the path is returned and opened.
  std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return path;
}

const std::string& SampleUtf8() {
  // 32 << 20 = 33,554,432 bytes, generated once on first call and shared by every case.
  static const std::string text = GenerateRows(32 << 20);
  return text;
}

void ReadLines(benchmark::State& state, const std::string& encoding, bool inMemory) {
  // The byte-order mark is prepended to the encoded text, and the throughput below counts these
  // encoded bytes, so each encoding is measured per byte of its own input.
  std::string bytes = EncodingByteOrderMark(encoding) + EncodeUtf8ToBytes(SampleUtf8(), encoding);
  std::string path = TempFile(NormalizeEncodingName(encoding), bytes);
  for (auto _ : state) {
    TBlockTextReader reader;
    // The in-memory and from-file UTF-8 cases differ only in this limit.
    reader.SetMemoryLimit(inMemory ? TBlockTextReader::WholeFileLimit : 0);
    reader.OpenFile(path);
    reader.SetEncodingName(encoding);
    int64_t total = 0;
    while (reader.HasNextLine()) total += static_cast<int64_t>(reader.ReadLine().size());
    // Summing line sizes and passing the total here keeps the reads from being optimized away.
    benchmark::DoNotOptimize(total);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
  // Removed only after the timing loop, so every iteration reads the same file.
  std::filesystem::remove(path);
}

void BM_ReadUtf8InMemory(benchmark::State& state) { ReadLines(state, "UTF-8", true); }
void BM_ReadUtf8FromFile(benchmark::State& state) { ReadLines(state, "UTF-8", false); }
void BM_ReadUtf16LE(benchmark::State& state) { ReadLines(state, "UCS-2LE (Unicode Little Endian)", true); }
void BM_ReadCp1252(benchmark::State& state) { ReadLines(state, "CP1252 (Western European)", true); }
void BM_ReadCp932(benchmark::State& state) { ReadLines(state, "CP932 (Japanese)", true); }

void BM_CountLines(benchmark::State& state) {
  std::string path = TempFile("count", SampleUtf8());
  // Counting runs on the plain UTF-8 sample, without a byte-order mark.
  for (auto _ : state) benchmark::DoNotOptimize(CountFileLines(path).LineCount);
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(SampleUtf8().size()));
  std::filesystem::remove(path);
}

BENCHMARK(BM_ReadUtf8InMemory)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadUtf8FromFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadUtf16LE)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadCp1252)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadCp932)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CountLines)->Unit(benchmark::kMillisecond);

int Generate(const char* path, long long bytes) {
  std::ofstream out(path, std::ios::binary);
  // Generating in 64 MiB pieces keeps the memory bounded whatever BYTES is. Each piece gets its
  // own seed, so pieces differ.
  const size_t chunk = 64 << 20;
  uint32_t seed = 1;
  for (long long written = 0; written < bytes;) {
    // A piece may run one row past its request. written counts the actual size, so the file can
    // end slightly past BYTES.
    std::string rows = GenerateRows(static_cast<size_t>(std::min<long long>(chunk, bytes - written)), seed++);
    out.write(rows.data(), static_cast<std::streamsize>(rows.size()));
    written += static_cast<long long>(rows.size());
  }
  // Returns 1 if any write left the stream in a failed state.
  return out ? 0 : 1;
}

long PeakRssKib() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  return -1;
}

int Read(const char* path) {
  auto start = std::chrono::steady_clock::now();
  TBlockTextReader reader;
  reader.OpenFile(path);
  // No memory limit is set here, so the default decides, and InMemory() in the output shows which
  // path was taken.
  reader.SetEncodingName("UTF-8");
  int64_t lines = 0, bytes = 0;
  while (reader.HasNextLine()) {
    bytes += static_cast<int64_t>(reader.ReadLine().size());
    ++lines;
  }
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("lines=%lld line_bytes=%lld seconds=%.3f peak_rss_kib=%ld in_memory=%d\n",
              static_cast<long long>(lines), static_cast<long long>(bytes), seconds, PeakRssKib(),
              reader.InMemory() ? 1 : 0);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // These two modes are matched before Google Benchmark parses the arguments, so they never run
  // the registered cases.
  if (argc == 4 && std::strcmp(argv[1], "--generate") == 0) return Generate(argv[2], std::atoll(argv[3]));
  if (argc == 3 && std::strcmp(argv[1], "--read") == 0) return Read(argv[2]);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
