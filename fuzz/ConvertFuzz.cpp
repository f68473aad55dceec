// Fuzz target: the whole conversion of an extraction file given as bytes, read from
// memory, into a fresh client database held in memory, with the sample keyword file;
// then the client count of the same bytes. (The run reads a check-point file "CHKPT" from
// the current folder, when there is one.)
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "extract/Reader.h"
#include "kxwflat/kxwflat.h"
#include "run/ClientSteps.h"
#include "run/Run.h"

using namespace kx;

namespace {

constexpr int kHostYear = 2024;
constexpr long kFirstAccount = 1;
// Enough clients to reach every path; more would only slow each input down.
constexpr int kMaxClients = 64;

std::vector<char>& KeywordPath() {
  static std::vector<char> path;
  return path;
}

// The input as an open stream; an empty input reads as an empty file.
FILE* OpenBytes(const uint8_t* data, size_t size) {
  if (size == 0) return std::fopen("/dev/null", "rb");
  return fmemopen(const_cast<uint8_t*>(data), size, "rb");
}

// The host objects of one run, installed as the process-wide pointers.
class Host {
 public:
  Host() : db_(":memory:"), mgr_(&db_) {
    g_pCKxDb = &db_;
    g_pCKXFileDir = &dir_;
    g_pCFamFileMgr = &mgr_;
  }
  ~Host() {
    g_pCKxDb = nullptr;
    g_pCKXFileDir = nullptr;
    g_pCFamFileMgr = nullptr;
  }
  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;
  bool Ok() const { return db_.Ok(); }

 private:
  CKxDb db_;
  CKXFileDir dir_;
  CFamFileMgr_DB mgr_;
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  kxfuzz::QuietOutput();
  std::string path = KXW_SAMPLE_KEYWORDS;
  KeywordPath().assign(path.begin(), path.end());
  KeywordPath().push_back('\0');
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  {
    Host host;
    if (!host.Ok()) __builtin_trap();  // an in-memory database always opens
    RunArgs args;
    args.extractStream = OpenBytes(data, size);
    args.keywordFile = KeywordPath().data();
    args.hostYear = kHostYear;
    args.firstAccount = kFirstAccount;
    args.maxClients = kMaxClients;
    if (args.extractStream == nullptr) return 0;
    try {
      RunConversion(args, HostClientSteps());
    } catch (const std::bad_alloc&) {
      // The exports turn this into result 3; the fuzzer's memory limit is not a fault.
    }
  }
  if (FILE* stream = OpenBytes(data, size)) {
    CountClientMarkersStream(stream);
    std::fclose(stream);
  }
  return 0;
}
