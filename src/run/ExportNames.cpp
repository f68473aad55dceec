// Not part of the library: the Windows build compiles this file to assembly twice, with
// the host's compiler ABI (Microsoft C++, through clang) and with its own, and reads the
// two decorations of each export from the table below (see WindowsExports.cmake).
#include "kxwxfrt3/kxwxfrt3.h"

extern void* const kExportedFunctions[];
void* const kExportedFunctions[] = {
    reinterpret_cast<void*>(&Xfer_T3),
    reinterpret_cast<void*>(&XferT3_GetClientCount),
    reinterpret_cast<void*>(&XferT3_GetNumberMerged),
    reinterpret_cast<void*>(&XferT3_SetCallBack),
};
