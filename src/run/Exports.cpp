// The four functions the host calls. Each one is a boundary: no exception leaves it, and
// memory running out anywhere in a run gives result 3.
#include <cstdio>
#include <exception>
#include <new>

#include "base/Diagnostics.h"
#include "extract/Reader.h"
#include "kxwxfrt3/kxwxfrt3.h"
#include "run/ClientSteps.h"
#include "run/Run.h"

// The four exports stay in the global namespace; the library they call lives in kx.
using namespace kx;

int Xfer_T3(int, const char* extractFile, char* keywordFile, const char*, const char*, char,
            int hostYear, int, int, char, long firstAccount, int maxClients) {
  try {
    RunArgs args;
    args.extractFile = extractFile;
    args.keywordFile = keywordFile;
    args.hostYear = hostYear;
    args.firstAccount = firstAccount;
    args.maxClients = maxClients;
    return RunConversion(args, HostClientSteps());
  } catch (const std::bad_alloc&) {
    Diagnostic("Out of memory, conversion stopped\n");
  } catch (const std::exception& e) {
    Diagnostic("Conversion stopped: %s\n", e.what());
  } catch (...) {
    Diagnostic("Conversion stopped\n");
  }
  return XFERT3_OUT_OF_MEMORY;
}

int XferT3_GetClientCount(const char* extractFile) {
  try {
    return CountClientMarkers(extractFile);
  } catch (...) {
    return 0;
  }
}

int XferT3_GetNumberMerged() { return MergedCount(); }

int XferT3_SetCallBack(int type, void* context, XferT3Callback callback) {
  return SetRunCallBack(type, context, callback);
}
