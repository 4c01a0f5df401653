// Delimited text end to end: TTxtReader feeding TTxtWriter directly (no engine around them) on
// a generated CSV of 10 columns (numbers, quoted text with commas and doubled quotes, dates),
// timed beside `wc -l` on the same file in the same run.
//   bench_txt_convert [FILE [SIZE_MIB]]   default /tmp/quarlen-bench/txt-convert.csv, 1024 MiB
// The file is generated when missing or of another size; the output goes next to it and is
// removed afterwards. Build Release without sanitizers (see bench/README.md).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <string>

#include "engine/UTableStruct.h"
#include "text/UTxtReader.h"
#include "text/UTxtWriter.h"

using namespace quarlen;

namespace {

// Each quote is doubled inside surrounding quotes. For example, Say "hi" becomes "Say ""hi""".
std::string Quote(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

// Rows from a fixed pool with a running id, so that 1 GiB is written in seconds.
void Generate(const std::string& path, int64_t bytes) {
  // The names and notes contain commas, doubled quotes and UTF-8 bytes, so the reader's quoting
  // path is exercised.
  const char* names[] = {"Harbor Supplies", "Smith, Jones and Partners", "The \"Corner\" Store",
                         "M\xC3\xBCller Bau", "Vega Studios, Inc."};
  const char* notes[] = {"", "Call before delivery, gate code 4411", "Invoice to \"Accounts\", Dept. 7",
                         "Urgent"};
  std::mt19937 random(7);
  std::vector<std::string> pool;
  // A fixed pool of 4096 rows from seed 7 keeps generation fast and the file the same for a given
  // size.
  for (int i = 0; i < 4096; ++i) {
    auto r = [&](int n) { return static_cast<int>(random() % static_cast<uint32_t>(n)); };
    char date[32], stamp[32], amount[32];
    std::snprintf(date, sizeof date, "2024-%02d-%02d", 1 + r(12), 1 + r(28));
    std::snprintf(stamp, sizeof stamp, "%02d/%02d/2023 %02d:%02d:%02d", 1 + r(12), 1 + r(28), r(24),
                  r(60), r(60));
    std::snprintf(amount, sizeof amount, "%d.%02d", r(100000), r(100));
    // Each pool entry is a row without its id: it starts with the comma after the id and ends in
    // CRLF.
    pool.push_back("," + Quote(names[r(5)]) + "," + date + "," + amount + "," + std::to_string(r(500)) +
                   "," + Quote(notes[r(4)]) + "," + stamp + "," + std::to_string(r(2)) + ",-" +
                   std::to_string(r(1000)) + ".5," + Quote(names[r(5)]) + "\r\n");
  }
  std::ofstream out(path, std::ios::binary);
  std::string header = "id,name,date,amount,qty,note,stamp,flag,delta,partner\r\n";
  out << header;
  int64_t written = static_cast<int64_t>(header.size());
  std::string chunk;
  for (int64_t id = 1; written < bytes; ++id) {
    chunk += std::to_string(id);
    // The id cycles through the pool; id 4097 reuses pool[1].
    chunk += pool[static_cast<size_t>(id) % pool.size()];
    // Flushing happens only past 1 MiB, and written counts only flushed bytes. The file therefore
    // ends between bytes and roughly 1 MiB plus a row beyond it, inside the 2 MiB tolerance
    // checked in main.
    if (chunk.size() > (1 << 20)) {
      out << chunk;
      written += static_cast<int64_t>(chunk.size());
      chunk.clear();
    }
  }
  out << chunk;
}

double Seconds(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  const std::string input = argc > 1 ? argv[1] : "/tmp/quarlen-bench/txt-convert.csv";
  const int64_t sizeMiB = argc > 2 ? std::atoll(argv[2]) : 1024;
  // 1024 MiB gives 1,073,741,824 bytes.
  const int64_t bytes = sizeMiB << 20;
  std::filesystem::create_directories(std::filesystem::path(input).parent_path());
  std::error_code error;
  const auto size = std::filesystem::file_size(input, error);
  // A missing file (error set) or a size outside [bytes, bytes + 2 MiB] triggers regeneration. So
  // a file generated earlier with the same size is reused.
  if (error || static_cast<int64_t>(size) < bytes || static_cast<int64_t>(size) > bytes + (2 << 20)) {
    std::cout << "generating " << input << " (" << sizeMiB << " MiB)\n";
    Generate(input, bytes);
  }
  // Decimal megabytes, so the MB/s figures below are per 1,000,000 bytes.
  const double megabytes = static_cast<double>(std::filesystem::file_size(input)) / 1e6;

  auto start = std::chrono::steady_clock::now();
  const std::string command = "wc -l < '" + input + "' > /dev/null";
  // The timing includes starting the shell. A failure is reported, but the conversion still runs.
  if (std::system(command.c_str()) != 0) std::cerr << "wc -l failed\n";
  const double wcSeconds = Seconds(start);

  const std::string output = input + ".out.csv";
  start = std::chrono::steady_clock::now();
  TTxtReader reader;
  reader.SetFileName(input);
  reader.SetDelimiter(",");
  reader.SetQuotedBy("\"");
  reader.SetHasHeader(true);
  reader.Open();
  TTableStruct table;
  // Column names from the reader's header become the writer's table structure, so the output has
  // the same columns.
  for (int i = 0; i < reader.GetColumnCount(); ++i) table.ColumnNames.Add(reader.GetColumnName(i));
  TTxtWriter writer;
  writer.SetFileName(output);
  writer.SetDelimiter(",");
  writer.SetQuotedBy("\"");
  writer.SetHeader(true);
  writer.SetTableStruct(&table);
  writer.InitBySourceTableStruct(table);
  // The writer is fully configured and started before the first row reaches it.
  writer.BeforeWork();
  const int columns = reader.GetColumnCount();
  int64_t records = 0;
  reader.GotoIndex(0);
  while (reader.HasNext()) {
    reader.Next();
    writer.NewRow();
    // Every column is copied by index as the reader returns it, so each record passes through
    // unchanged in column order.
    for (int i = 0; i < columns; ++i) writer.SetValue(i, reader.FilteredValue(i));
    writer.Write();
    ++records;
  }
  // The writer is finished before the reader is closed, and both fall inside the timed span.
  writer.AfterWork();
  reader.Close();
  const double convertSeconds = Seconds(start);
  // The output is deleted after timing, so only the input stays on disk for later runs.
  std::filesystem::remove(output);

  std::printf("file: %.0f MB, %lld records\n", megabytes, static_cast<long long>(records));
  std::printf("wc -l:             %8.2f s  %8.1f MB/s\n", wcSeconds, megabytes / wcSeconds);
  std::printf("reader -> writer:  %8.2f s  %8.1f MB/s\n", convertSeconds, megabytes / convertSeconds);
  // Above 1 means the conversion is slower than wc -l on the same file.
  std::printf("ratio (time reader -> writer / time wc -l): %.1f\n", convertSeconds / wcSeconds);
  return 0;
}
