// kxw_host_driver: a host built in the Microsoft C++ ABI, for testing kxwxfrt3.dll as the
// real host loads it. It sets up the host objects of the stand-in kxwflat.dll (client
// directory in memory, family file manager, file directory), calls the four exports on
// one extraction file and writes out what was stored.
//
//   kxw_host_driver EXTRACT KEYWORDS OUT [YEAR FIRST-ACCOUNT]
//
// OUT gets the stored rows (WriteMemoryStore). Prints the run's result and counts; exit
// status 0 when the run took place and its counts agree (every block reported once,
// the clients merged as reported), 1 otherwise. A message box the run shows is closed
// and printed as "message box: TITLE: TEXT".
#include <windows.h>

#include <climits>
#include <cstdio>
#include <cstdlib>

#include "MemoryStore.h"
#include "kxwflat/kxwflat.h"
#include "kxwxfrt3/kxwxfrt3.h"

namespace {

struct Counts {
  int written = 0;
  int merged = 0;
  int skipped = 0;
};

int OnMessage(void* context, int code, const char*) {
  auto* counts = static_cast<Counts*>(context);
  if (code == XFERT3_MSG_MEMBER_WRITTEN) ++counts->written;
  if (code == XFERT3_MSG_CLIENT_MERGED) ++counts->merged;
  if (code == XFERT3_MSG_CLIENT_SKIPPED) ++counts->skipped;
  return XFERT3_ANSWER_CONTINUE;
}

HHOOK g_hook = nullptr;

// Prints and closes every message box as it becomes active (Windows without a display).
LRESULT CALLBACK OnWindowEvent(int code, WPARAM wParam, LPARAM lParam) {
  if (code == HCBT_ACTIVATE) {
    const HWND box = reinterpret_cast<HWND>(wParam);
    char title[256] = {};
    char text[512] = {};
    GetWindowTextA(box, title, sizeof title);
    HWND child = nullptr;
    while ((child = FindWindowExA(box, child, "Static", nullptr)) != nullptr) {
      if (GetWindowTextA(child, text, sizeof text) > 0) break;
    }
    std::printf("message box: %s: %s\n", title, text);
    std::fflush(stdout);
    PostMessageA(box, WM_COMMAND, IDOK, 0);
  }
  return CallNextHookEx(g_hook, code, wParam, lParam);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4 && argc != 6) {
    std::fprintf(stderr, "usage: kxw_host_driver EXTRACT KEYWORDS OUT [YEAR FIRST-ACCOUNT]\n");
    return 2;
  }
  const int year = argc == 6 ? std::atoi(argv[4]) : 2024;
  const long firstAccount = argc == 6 ? std::atol(argv[5]) : 1;
  g_hook = SetWindowsHookExA(WH_CBT, OnWindowEvent, nullptr, GetCurrentThreadId());

  CKxDb db("", KxDbMode::Temporary);
  Counts counts;
  int result = 0;
  int blocks = 0;
  int merged = 0;
  {
    KxHostScope scope(db);
    XferT3_SetCallBack(XFERT3_CALLBACK_MESSAGES, &counts, OnMessage);
    blocks = XferT3_GetClientCount(argv[1]);
    result = Xfer_T3(0, argv[1], argv[2], "", "", 0, year, 0, 0, 0, firstAccount, INT_MAX);
    merged = XferT3_GetNumberMerged();
    XferT3_SetCallBack(XFERT3_CALLBACK_MESSAGES, nullptr, nullptr);
  }
  if (g_hook != nullptr) UnhookWindowsHookEx(g_hook);
  std::fflush(stdout);
  std::printf("result %d: %d blocks, %d merged, %d skipped\n",
              result,
              blocks,
              counts.merged,
              counts.skipped);
  if (!WriteMemoryStore(db, argv[3])) {
    std::fprintf(stderr, "kxw_host_driver: cannot write %s\n", argv[3]);
    return 1;
  }
  const bool agree = merged == counts.merged && counts.written == 2 * counts.merged &&
                     (result != XFERT3_DONE || counts.merged + counts.skipped == blocks);
  if (!agree) std::printf("the counts disagree: %d merged by the library\n", merged);
  return result == XFERT3_DONE && agree ? 0 : 1;
}
