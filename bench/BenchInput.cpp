/*
 * Builds inputs under one folder named after the process id, which is created on first use. A
 * sample is read whole, cut into a header line and blocks, and written out as the header plus
 * blocks in rotation, while database requests get only a numbered path.
 */
#include "BenchInput.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The benchmark's temporary folder, removed at exit.
const fs::path& BenchDir() {
  static const fs::path dir = [] {
    fs::path d = fs::temp_directory_path() / ("kxw_bench_" + std::to_string(getpid()));
    fs::create_directories(d);
    std::atexit([] {
      std::error_code ec;
      fs::remove_all(BenchDir(), ec);
    });
    return d;
  }();
  return dir;
}

// Splits a sample into its header line and its client blocks (each up to and including
// its end line).
void SplitSample(const std::string& text, std::string* header, std::vector<std::string>* blocks) {
  std::istringstream in(text);
  std::string line, block;
  std::getline(in, line);
  *header = line + "\n";
  while (std::getline(in, line)) {
    block += line + "\n";
    // Lines after the last end line stay in the local buffer and are dropped. The clear gives the
    // moved-from string a known empty state.
    if (line.rfind("####", 0) == 0) blocks->push_back(std::move(block)), block.clear();
  }
}

}  // namespace

std::string RepeatedSample(const std::string& sample, int clients) {
  std::ifstream in(std::string(KXW_SAMPLES_DIR) + "/" + sample + ".xtr", std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  std::string header;
  std::vector<std::string> blocks;
  SplitSample(text.str(), &header, &blocks);
  // A sample that can't be opened also ends here, as its text is empty. The check keeps the modulo
  // below from dividing by zero.
  if (blocks.empty()) throw std::runtime_error("sample has no client blocks: " + sample);
  fs::path path = BenchDir() / (sample + "_" + std::to_string(clients) + ".xtr");
  std::ofstream out(path, std::ios::binary);
  out << header;
  // With 3 blocks and 5 clients the indices run 0, 1, 2, 0, 1.
  for (int i = 0; i < clients; ++i) out << blocks[static_cast<size_t>(i) % blocks.size()];
  return path.string();
}

std::string FreshDatabasePath() {
  static int serial = 0;
  fs::path path = BenchDir() / ("clients_" + std::to_string(++serial) + ".db");
  return path.string();
}
