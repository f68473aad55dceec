// A host outside the project, written from the public header: it links the installed
// package, sets up the host objects on a fresh client database, converts the installed
// sample extraction file with the installed sample keyword file, and expects every
// client merged.
#include <kxwflat/kxwflat.h>
#include <kxwxfrt3/kxwxfrt3.h>

#include <cstdio>
#include <string>

namespace {

int g_merged = 0;

int OnMessage(void*, int code, const char*) {
  if (code == XFERT3_MSG_CLIENT_MERGED) ++g_merged;  // "member, name"
  return XFERT3_ANSWER_CONTINUE;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  if (XferT3_GetClientCount("/nonexistent/file.xtr") != 0) return 1;
  if (XferT3_SetCallBack(3, nullptr, nullptr) != XFERT3_CALLBACK_UNKNOWN_TYPE) return 1;

  const std::string extract = std::string(KXWXFRT3_SAMPLE_DIR) + "/fernwick.xtr";
  std::string keywords = std::string(KXWXFRT3_SAMPLE_DIR) + "/keywords.kw";
  const int expected = XferT3_GetClientCount(extract.c_str());
  {
    CKxDb db(argv[1]);  // the host objects live from before Xfer_T3 until it returns
    if (!db.Ok()) return std::fprintf(stderr, "%s\n", db.ErrorText()), 1;
    KxHostScope host(db);
    XferT3_SetCallBack(XFERT3_CALLBACK_MESSAGES, nullptr, OnMessage);
    const int result =
        Xfer_T3(0, extract.c_str(), keywords.data(), "", "", 0, 2024, 0, 0, 0, 1, 1000000);
    XferT3_SetCallBack(XFERT3_CALLBACK_MESSAGES, nullptr, nullptr);
    if (result != XFERT3_DONE) return std::fprintf(stderr, "Xfer_T3 returned %d\n", result), 1;
  }
  if (expected <= 0 || XferT3_GetNumberMerged() != expected || g_merged != expected) {
    return std::fprintf(stderr, "%d of %d clients merged\n", XferT3_GetNumberMerged(), expected), 1;
  }
  return 0;
}
