// t3xfer keywords build / keywords show.
#include <cstdio>
#include <string>

#include "cli/OutputGuard.h"
#include "commands/Commands.h"
#include "files/KeywordSource.h"
#include "files/PathCheck.h"
#include "texts/DisplayText.h"

namespace t3xfer {

int RunKeywordsBuild(const ParsedArgs& args) {
  const std::string& source = args.positional[0];
  const std::string& out = args.positional[1];
  std::string error;
  // Both paths are judged before the table is read or anything is written.
  if (!RegularOrAbsent("keyword source table", source, &error) ||
      !OutputAllowed({"keyword file", out}, {{"keyword source table", source}}, &error) ||
      !BuildKeywordFile(source, out, &error)) {
    return Fail(error);
  }
  return kExitOk;
}

namespace {

// A display name as the listing writes it: as it is, so that the listing builds the same
// file again; one that holds control characters (a tab or a line end would break the
// table, others act on the terminal) in their visible form.
std::string ShownName(const std::string& name) {
  return HoldsControls(name, DisplayIsUtf8()) ? ForDisplayAsIs(name) : name;
}

}  // namespace

int RunKeywordsShow(const ParsedArgs& args) {
  KeywordFile file;
  std::string error;
  if (!ReadKeywordFile(args.positional[0], &file, &error)) return Fail(error), kExitNoStart;
  // The listing is itself a keyword source table, so it can be edited and built again.
  std::printf("# keyword\tgroup\tvalue_type\tdata_type\tclass\tname\n");
  for (const KeywordRecord& r : file.records) {
    auto name = file.names.find(r.keyword);
    std::printf("%d\t%d\t%d\t%d\t%d\t%s\n",
                r.keyword,
                r.group,
                r.valueType,
                r.dataType,
                r.cls,
                name != file.names.end() ? ShownName(name->second).c_str() : "");
  }
  return kExitOk;
}

}  // namespace t3xfer
