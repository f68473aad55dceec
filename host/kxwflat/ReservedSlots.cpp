// The virtual functions that only hold the host's vtable slots of the family file
// manager between the operations it names. They do nothing.
#include "kxwflat/kxwflat.h"

void CFamFileMgr_DB::Reserved2() {}
void CFamFileMgr_DB::Reserved3() {}
void CFamFileMgr_DB::Reserved4() {}
void CFamFileMgr_DB::Reserved5() {}
void CFamFileMgr_DB::Reserved6() {}
void CFamFileMgr_DB::Reserved7() {}
void CFamFileMgr_DB::Reserved9() {}
void CFamFileMgr_DB::Reserved10() {}
void CFamFileMgr_DB::Reserved11() {}
void CFamFileMgr_DB::Reserved12() {}
