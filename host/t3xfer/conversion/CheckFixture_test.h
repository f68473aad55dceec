// The fixture of the tests that run check, and convert beside it, as a process: a
// temporary folder with the sample keyword file, and generated extraction files in it.
#ifndef T3XFER_CONVERSION_CHECKFIXTURE_TEST_H
#define T3XFER_CONVERSION_CHECKFIXTURE_TEST_H

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "Generator.h"
#include "RunProgram.h"
#include "TempDir.h"

namespace checktest {

namespace fs = std::filesystem;

using kxtest::ReadFile;
using Result = kxtest::ProgramResult;

class CheckTest : public testing::Test {
 protected:
  // Runs t3xfer with the (shell-quoted) arguments in the temporary folder.
  // Temporary files go to the folder too (TMPDIR), so that a test sees what is left; the
  // locale is UTF-8 whatever the caller's, so that texts are shown converted.
  Result Run(const std::string& args) {
    return kxtest::RunShell("LC_ALL=C.UTF-8 TMPDIR=" + kxtest::ShellQuoted(dir_.path().string()) +
                                " '" T3XFER_PATH "' " + args,
                            dir_.path());
  }
  void SetUp() override {
    Result r = Run("keywords build '" KXW_SOURCE_DIR "/examples/keywords.tsv' kw.bin");
    ASSERT_EQ(r.status, 0) << r.err;
  }
  std::string Generated(const std::string& name, kxgen::Kind kind, int clients, bool cut) {
    kxgen::Options options{kxgen::Package::Fernwick, kind, clients, 3, cut};
    return dir_.Write(name, kxgen::Generate(options));
  }

  kxtest::TempDir dir_;
};

}  // namespace checktest

#endif
