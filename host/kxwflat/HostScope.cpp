// The process-wide host objects that the conversion library reads, and the scope that
// installs a host's objects in them for one conversion. Built with and without storage.
#include "kxwflat/kxwflat.h"

CKxDb* g_pCKxDb = nullptr;
CKXFileDir* g_pCKXFileDir = nullptr;
CFamFileMgr_DB* g_pCFamFileMgr = nullptr;

KxHostScope::KxHostScope(CKxDb& db) : KxHostScope(db, &ownFileDir_) {}

KxHostScope::KxHostScope(CKxDb& db, CKXFileDir* fileDir)
    : families_(&db),
      previousDb_(g_pCKxDb),
      previousFileDir_(g_pCKXFileDir),
      previousFamilies_(g_pCFamFileMgr) {
  g_pCKxDb = &db;
  g_pCKXFileDir = fileDir;
  g_pCFamFileMgr = &families_;
}

KxHostScope::~KxHostScope() {
  g_pCKxDb = previousDb_;
  g_pCKXFileDir = previousFileDir_;
  g_pCFamFileMgr = previousFamilies_;
}
