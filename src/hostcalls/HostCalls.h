// The conversion's one way into the host's libraries: every call it makes into kxwkw
// (the keyword file reader) and kxwflat (accumulators, client directory, family files)
// goes through these functions, and HostCalls.cpp is the only code of the library that
// includes the host's headers. The functions are plain C, so that this part can be
// compiled for the host's own C++ ABI (on Windows the Microsoft one, whose names,
// vtables and class layouts the host's DLLs have) while the rest of the library is built
// by another compiler. Elsewhere the native compiler builds it, with the same behaviour.
//
// The host's objects travel as pointers to the opaque types below. Nothing here throws.
// A function that makes an object returns null when it cannot; what it makes is
// allocated from the host's heap, so that the host may free it and the other way round.
// Every other function passes its arguments and result through unchanged.
#ifndef KX_HOSTCALLS_HOSTCALLS_H
#define KX_HOSTCALLS_HOSTCALLS_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

struct HostSysFile;    // kxwkw SysFileIn
struct HostAccum;      // kxwflat Accum
struct HostDirectory;  // kxwflat CKxDb
struct HostDirRec;     // kxwflat CKxDbRec
struct HostFileDir;    // kxwflat CKXFileDir
struct HostFamMgr;     // kxwflat CFamFileMgr_DB
struct HostFamFile;    // kxwflat CFamFile
struct HostMember;     // kxwflat CFamMemAllData
struct HostRec;        // kxwflat CMemRec
struct HostPermRec;    // kxwflat CMemRecPerm

// Bytes of a client directory record (KxDbRec_t).
enum { HOST_DIR_REC_SIZE = 90 };
// Error codes of kxwflat that steer the conversion: the account is already used (made
// by orphanMakeNewKxDbRec); the family file does not exist (Load, GetFamFile).
enum { HOST_ERR_NOT_FOUND = 3, HOST_ERR_ACCOUNT_EXISTS = 5 };

// Reader of the host's sectioned system files.
struct HostSysFile* HostSysFileNew(void);
void HostSysFileDelete(struct HostSysFile* file);
int HostSysFileInit(struct HostSysFile* file, const char* path, const char* name);
int HostSysFileOpenSection(struct HostSysFile* file, int section);
int HostSysFileRead(struct HostSysFile* file, void* buffer /* OUT */, uint32_t count);

// Byte accumulator; the bytes and their count are read from the object itself.
struct HostAccum* HostAccumNew(int initialSize, int growthStep);
void HostAccumDelete(struct HostAccum* accum);
int HostAccumAdd(struct HostAccum* accum, const void* data, int count);
const unsigned char* HostAccumData(const struct HostAccum* accum);
int HostAccumCount(const struct HostAccum* accum);

// The client directory, g_pCKxDb (may be null).
struct HostDirectory* HostDirectoryOf(void);
struct HostDirRec* HostDirectoryMakeRec(struct HostDirectory* db, long account, long account2,
                                        int kind, long stamp, int year, const char* text,
                                        int* error /* OUT */);
// Copies the record's HOST_DIR_REC_SIZE bytes.
void HostDirRecGet(const struct HostDirRec* rec, unsigned char* out /* OUT */);
int HostDirRecSet(struct HostDirRec* rec, const unsigned char* bytes, int reserved);
int HostDirectoryCommit(struct HostDirectory* db, struct HostDirRec* rec, int* error /* OUT */);

// The client notification, g_pCKXFileDir (may be null).
struct HostFileDir* HostFileDirOf(void);
int HostNotifyClient(struct HostFileDir* dir, long previousAccount, int year);

// The family file manager, g_pCFamFileMgr (may be null), and its files.
struct HostFamMgr* HostFamMgrOf(void);
struct HostFamFile* HostOpenFamFile(struct HostFamMgr* mgr, long account, int year, int mode);
struct HostFamFile* HostGetFamFile(struct HostFamMgr* mgr, long account, int year, int r1, int r2,
                                   int r3, int* error /* OUT */);
struct HostFamFile* HostFamFileNew(long account, int year, int mode, int reserved);
// Destroys a file the conversion owns (made by HostFamFileNew or HostOpenFamFile).
void HostFamFileDelete(struct HostFamFile* file);
int HostFamFileInitializeFromFile(struct HostFamFile* file, int reserved);
int HostFamFileLoad(struct HostFamFile* file, long account, int year, int reserved,
                    int* error /* OUT */);
struct HostMember* HostFamFileMember(struct HostFamFile* file, long id);
// The file takes the member: the conversion must not use or delete it afterwards.
void HostFamFileAddMember(struct HostFamFile* file, struct HostMember* member);
int HostFamFileCommit(struct HostFamFile* file, int* error /* OUT */);
void HostFamFileSetModified(struct HostFamFile* file, int modified);
void HostFamFileRelease(struct HostFamFile* file);

// Members and their records.
struct HostMember* HostMemberNew(struct HostFamFile* file, int mode);
void HostMemberDelete(struct HostMember* member);
void HostMemberInit(struct HostMember* member, struct HostDirRec* rec, int year);
struct HostRec* HostMemberRec(struct HostMember* member, int recordNo, int reserved1,
                              int reserved2);
struct HostPermRec* HostMemberPermRec(struct HostMember* member);
// The identifier word at offset 12 of the member object.
int32_t HostMemberIdentifier(const struct HostMember* member);
int HostRecRead(struct HostRec* rec, void* buffer /* OUT */, int capacity, int* length /* OUT */,
                int mode);
int HostRecWrite(struct HostRec* rec, const void* bytes, int length, int mode);
int HostPermRecWrite(struct HostPermRec* rec, const void* bytes, int length, int mode);
// The stored length word at offset 28 of the permanent record object.
int32_t HostPermRecStoredLength(const struct HostPermRec* rec);

#ifdef __cplusplus
}

// Deleters of the objects the conversion owns, for std::unique_ptr.
struct HostDelete {
  void operator()(HostSysFile* file) const { HostSysFileDelete(file); }
  void operator()(HostAccum* accum) const { HostAccumDelete(accum); }
  void operator()(HostFamFile* file) const { HostFamFileDelete(file); }
  void operator()(HostMember* member) const { HostMemberDelete(member); }
};
#endif

#endif
