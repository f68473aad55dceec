// t3xfer keywords build / keywords show.
#include <cstdio>

#include "Commands.h"
#include "KeywordSource.h"
#include "OutputGuard.h"
#include "PathCheck.h"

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

int RunKeywordsShow(const ParsedArgs& args) {
  KeywordFile file;
  std::string error;
  if (!ReadKeywordFile(args.positional[0], &file, &error)) return Fail(error);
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
                name != file.names.end() ? name->second.c_str() : "");
  }
  return kExitOk;
}

}  // namespace t3xfer
