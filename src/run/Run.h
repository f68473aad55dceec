// The conversion run behind the exports: the process-wide run state (message callback
// and context, second callback, stop flag, merged count, host year) and the loop that
// stores every client block of an extraction file through the storing steps.
//
// One run at a time; the state is not guarded. The storing steps, the callback and every
// host call but those of the images' Accum objects run on the caller's thread; the
// callback may replace itself (the change takes effect with the next message). Reading
// and mapping the blocks ahead, the images' Accum objects included, may run on a thread
// of the run's own (run/BlockPreparer.h).
#ifndef KX_RUN_RUN_H
#define KX_RUN_RUN_H

#include <cstdio>

#include "extract/Reader.h"
#include "kxwxfrt3/kxwxfrt3.h"

namespace kx {

struct ClientSteps;

// What a run takes from the arguments of Xfer_T3.
struct RunArgs {
  const char* extractFile = nullptr;
  // When set, the extraction file already open (bytes in memory, say) in place of
  // extractFile; the run owns it and closes it.
  FILE* extractStream = nullptr;
  char* keywordFile = nullptr;
  int hostYear = 0;
  long firstAccount = 0;
  int maxClients = 0;
  // True: the next blocks are read and mapped on a thread of the run's own while the
  // caller's thread stores the current one. False, or where no thread can be started:
  // each block is read and mapped on the caller's thread just before it is stored. The
  // results, the stored bytes and the messages are the same either way.
  bool prepareAhead = true;
};

// The reader's results are the run's results of the same meaning: the run returns them
// as they are.
static_assert(kXferLdrOpened == XFERT3_DONE && kXferLdrNoFile == XFERT3_NO_EXTRACT_FILE &&
              kXferLdrNoHeader == XFERT3_NO_HEADER && kXferLdrOutOfMemory == XFERT3_OUT_OF_MEMORY &&
              kXferLdrVersionMismatch == XFERT3_VERSION_MISMATCH);

// XFERT3_DONE when the run took place, else XferLdr's result, XFERT3_OUT_OF_MEMORY also
// when the run's own buffers cannot be had, XFERT3_KEYWORD_FILE_UNUSABLE when the keyword
// file is unusable, XFERT3_RUN_IN_PROGRESS when a run is already in progress (nothing of
// that run is touched). Exceptions other than from allocation pass to the caller.
int RunConversion(const RunArgs& args, ClientSteps& steps);

// XferT3_SetCallBack: type 1 message callback and context, type 2 second callback.
int SetRunCallBack(int type, void* context, XferT3Callback callback);
int MergedCount();

// "ERROR! Conversion extraction utility version does not match Kexmar."
extern const char* const kVersionMismatchText;

}  // namespace kx

#endif
