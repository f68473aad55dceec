// Outputs never overwrite what a preparer keeps. An output (the report of convert and
// check, the keyword file of keywords build) is refused when, after following links, it
// is the same file as one of the command's inputs or its database (also a file that does
// not exist yet, by the folder and name it would have), and when it is an existing file
// that holds a client database (or any SQLite database), an extraction file or a keyword
// source table. It is judged before the command reads or writes anything, without
// opening the inputs.
#ifndef T3XFER_OUTPUTGUARD_H
#define T3XFER_OUTPUTGUARD_H

#include <string>
#include <vector>

namespace t3xfer {

// A file a command uses, with the role that names it in messages ("extraction file",
// "database", "report").
struct NamedPath {
  std::string role;
  std::string path;
};

// True when output may be written. Otherwise false with *error set: the output is not a
// regular file (as RegularOrAbsent says), "cannot write the report \"r.html\": it is the
// database \"c.db\"", or "cannot write the report \"r.html\": it holds a client database,
// which no output overwrites".
bool OutputAllowed(const NamedPath& output, const std::vector<NamedPath>& inputs,
                   std::string* error /* OUT */);

// OutputAllowed for the report of convert and check: judged against the extraction file,
// the keyword file, the database ("" for none) and the check-point file the run reads.
bool ReportAllowed(const std::string& report, const std::string& extract,
                   const std::string& keywords, const std::string& database,
                   std::string* error /* OUT */);

// What an existing regular file holds that no output overwrites: "a client database",
// "an SQLite database", "a database's write-ahead log" (or rollback journal: the latest
// changes of a database), "an extraction file", "a keyword source table"; "" for anything
// else (an earlier report, a keyword file, an empty file, a file that cannot be read).
std::string ProtectedContent(const std::string& path);

}  // namespace t3xfer

#endif
