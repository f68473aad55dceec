// kxwxfrt3 — conversion of T3 trust clients from an extraction file into the host's
// client database.
//
// The host installs its message callback with XferT3_SetCallBack, may size a progress
// display with XferT3_GetClientCount, calls Xfer_T3 once per extraction file and asks
// XferT3_GetNumberMerged afterwards. All four run on the caller's thread; one run at a
// time, and no export may be called while a run is in progress except from inside the
// callback. The library reads and maps the next clients of the file on a thread of its
// own (not in the Microsoft-ABI build, which runs on the caller's thread alone): there it
// builds their client images in Accum objects of the host's that it creates, fills and
// deletes on that thread, one for each image, so a host's Accum must not share state
// between objects without a lock (kxwflat's does not). Every other host call and every
// callback is made on the caller's thread. The library never ends its host: every failure
// is a result code.
//
// What a host sets up (the t3xfer command of this project is such a host):
// - Linking: install the package (cmake --install BUILD --prefix DIR), configure the
//   host's build with -DCMAKE_PREFIX_PATH=DIR, then find_package(kxwxfrt3) and link
//   kxwxfrt3::kxwxfrt3; it brings the host libraries kxwxfrt3::kxwflat
//   (<kxwflat/kxwflat.h>) and kxwxfrt3::kxwkw with it.
// - The host objects, before Xfer_T3: the three process-wide pointers of kxwflat,
//   g_pCKxDb (the open client database, a CKxDb), g_pCFamFileMgr (a CFamFileMgr_DB made on
//   that same CKxDb) and g_pCKXFileDir (a CKXFileDir, told of every client created; may
//   be null). They must stay alive and set until Xfer_T3 returns; the library keeps
//   nothing of them afterwards. Without a database or a family file manager no client
//   can be created: every block is reported with code 12 and the run merges 0.
// - The keyword file (keywordFile): the host keyword file, section file "T1KW" of a
//   sectioned system file. The host application ships the real one; `t3xfer keywords
//   build` makes one from a keyword source table, and the package installs a sample in
//   the folder its config names kxwxfrt3_SAMPLE_DIR.
// - The check-point file "CHKPT" of earlier conversions is read, when present, from the
//   current working directory at the start of every run; the library never writes it.
// - firstAccount, the account number of the first client: each client takes the next
//   number once it is mapped, also one then refused (image too large, account in use) or
//   rolled back by the host; one that fails before (memory ran out while it was mapped)
//   takes none. Below 1 the numbering starts at 1; above 2147483647 it stays at
//   2147483647. Give one more than CKxDb::HighestAccount() (the highest account any row of
//   the database uses, 0 for an empty one), read after CKxDb::BeginBatch so that no other
//   writer takes a number meanwhile. A number already in use is refused by the client
//   directory (orphanMakeNewKxDbRec, error 5): that client is reported with code 12 and
//   not stored, and the next one gets the next number, so a run started inside the
//   accounts in use loses every client that meets one.
// - maxClients: the run stops once that many clients were merged (code 11; a client the
//   host then rolls back still counts). 0 or less converts none: the run reads the first
//   block and returns XFERT3_DONE. For no limit give 2147483647 (INT_MAX).
// - The library keeps no record of its runs: a file converted again is stored again,
//   every client under a new number. Recognising clients converted before, resuming an
//   interrupted run and undoing one are the host's: t3xfer keeps a conversion log in the
//   client database for them (kxwflat/ConversionLog.h, the tables conversion_run and
//   conversion_client), which the library never reads.
// - The callback's text is valid only during the call; copy it to keep it.
// - Diagnostics: the library prints its messages with printf on standard output, one
//   line each. A line printed after the callback's last code for one client (11 or 12)
//   and up to its last code for the next belongs to that next client; flush stdout in
//   the callback to read them there.
#ifndef KXWXFRT3_KXWXFRT3_H
#define KXWXFRT3_KXWXFRT3_H

// Windows: exported when the library is built (KXWXFRT3_BUILDING), imported by its users.
// GCC would also export its own decorations of the four, so its build exports them
// through the module definition file instead, under the Microsoft C++ names only.
#if defined(_WIN32) && defined(KXWXFRT3_BUILDING) && defined(_MSC_VER)
#define KXWXFRT3_API __declspec(dllexport)
#elif defined(_WIN32) && defined(KXWXFRT3_BUILDING)
#define KXWXFRT3_API
#elif defined(_WIN32)
#define KXWXFRT3_API __declspec(dllimport)
#else
#define KXWXFRT3_API __attribute__((visibility("default")))
#endif

// Message callback: (context given to XferT3_SetCallBack, code, text) -> answer.
// The code is one of XferT3Message, the answer one of XferT3Answer.
typedef int (*XferT3Callback)(void* context, int code, const char* text);

// Codes of the message callback. A stored client gets 10, 10, 11; a client that was not
// stored ends with 12 (after no 10, or after the first 10 when its last step failed).
enum XferT3Message {
  XFERT3_MSG_MEMBER_WRITTEN = 10,  // empty text: after each of the two member-record steps
  XFERT3_MSG_CLIENT_MERGED = 11,   // "member, name": the client is merged
  XFERT3_MSG_CLIENT_SKIPPED = 12   // empty text: the client was skipped (not stored)
};

// Answers of the message callback: any answer but XFERT3_ANSWER_STOP lets the run go on.
enum XferT3Answer {
  XFERT3_ANSWER_CONTINUE = 0,
  XFERT3_ANSWER_STOP = -1  // stops the run before the next client
};

// The types of XferT3_SetCallBack and what it returns.
enum XferT3CallbackType {
  XFERT3_CALLBACK_MESSAGES = 1,  // the message callback and its context
  XFERT3_CALLBACK_SECOND = 2     // a second callback, stored only
};
enum XferT3SetCallBackResult {
  XFERT3_CALLBACK_SET = 0,
  XFERT3_CALLBACK_UNKNOWN_TYPE = -1  // any other type: nothing changes
};

// Results of Xfer_T3.
enum XferT3Result {
  XFERT3_DONE = 0,             // the run took place (whatever became of single clients)
  XFERT3_NO_EXTRACT_FILE = 1,  // the extraction file cannot be opened
  XFERT3_NO_HEADER = 2,        // no valid header line, or an unknown conversion type
  XFERT3_OUT_OF_MEMORY = 3,
  XFERT3_VERSION_MISMATCH = 4,       // the extraction utility's version does not match
  XFERT3_KEYWORD_FILE_UNUSABLE = 5,  // the keyword file cannot be opened or holds no keyword
                                     // records; checked before any client, nothing stored
  XFERT3_RUN_IN_PROGRESS = 6         // called while a run is in progress (from inside the
                                     // callback): refused, the run in progress goes on as
                                     // if the call had not been made
};

// Converts every client of extractFile; returns one of XferT3Result. A client is
// reported with XFERT3_MSG_CLIENT_MERGED only when every one of its records was stored,
// else with XFERT3_MSG_CLIENT_SKIPPED.
// Unnamed arguments are not used.
KXWXFRT3_API int Xfer_T3(int, const char* extractFile, char* keywordFile, const char*, const char*,
                         char, int hostYear, int, int, char, long firstAccount, int maxClients);

// Number of client end markers ("####" runs) in the file; 0 when it cannot be opened.
KXWXFRT3_API int XferT3_GetClientCount(const char* extractFile);

// Clients merged by the current or last run.
KXWXFRT3_API int XferT3_GetNumberMerged();

// type XFERT3_CALLBACK_MESSAGES: message callback and its context;
// XFERT3_CALLBACK_SECOND: second callback (stored only). Returns XFERT3_CALLBACK_SET, or
// XFERT3_CALLBACK_UNKNOWN_TYPE for any other type (nothing changes).
KXWXFRT3_API int XferT3_SetCallBack(int type, void* context, XferT3Callback callback);

#endif
