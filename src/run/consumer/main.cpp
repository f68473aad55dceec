// Links against the installed library and calls its exports: a missing extraction file
// counts 0 clients, and an unknown callback type is refused.
#include <kxwxfrt3/kxwxfrt3.h>

int main() {
  if (XferT3_GetClientCount("/nonexistent/file.xtr") != 0) return 1;
  if (XferT3_SetCallBack(3, nullptr, nullptr) != -1) return 1;
  return XferT3_GetNumberMerged();
}
