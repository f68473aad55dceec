// Benchmark input: a large extraction file made by repeating the client blocks of a
// shipped sample, written once per process into a temporary folder.
#ifndef KXW_BENCH_BENCHINPUT_H
#define KXW_BENCH_BENCHINPUT_H

#include <string>

// Path of an extraction file holding `clients` blocks copied from the named sample
// ("fernwick" or "quillan"), in rotation. Removed at process exit.
std::string RepeatedSample(const std::string& sample, int clients);
// A path for a fresh database file in the benchmark's temporary folder.
std::string FreshDatabasePath();

#endif
