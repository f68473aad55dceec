// The generated files read through the real reader: one block per client with the
// sequence's lines, every field on its own line, end markers counted as the host counts
// clients; the output is fixed by the options alone.
#include "Generator.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <tuple>

#include "CapturedDiagnostics.h"
#include "ExtractFixture.h"
#include "converters/PackageConverters.h"
#include "extract/ClientFields.h"
#include "extract/FieldAccess.h"
#include "extract/Reader.h"

using namespace kx;

namespace {

using testing::HasSubstr;
using testing::Not;

using kxgen::Kind;
using kxgen::Options;
using kxgen::Package;

size_t SequenceCount(Package package) {
  return kxtest::FieldsInLineOrder(package == Package::Quillan ? kXferTypeQuillan
                                                               : kXferTypeFernwick)
      .size();
}

// Lines of the block LoadClient read last: the entries of CltFieldIdx that are set.
size_t LinesOfBlock() {
  size_t lines = 0;
  for (int k = 1; k < kCltFieldIdxSize; ++k) lines += CltFieldIdx()[k] != 0 ? 1u : 0u;
  return lines;
}

// An extraction file opened with XferLdr, closed on destruction.
class OpenedFile {
 public:
  explicit OpenedFile(const Options& options)
      : path_(dir_.Write("generated.xtr", kxgen::Generate(options))) {
    result_ = XferLdr(path_.c_str(), PackageConverters());
  }
  ~OpenedFile() { CloseXfer(); }
  OpenedFile(const OpenedFile&) = delete;
  OpenedFile& operator=(const OpenedFile&) = delete;
  int result() const { return result_; }
  const std::string& path() const { return path_; }

 private:
  kxtest::TempDir dir_;
  std::string path_;
  int result_ = -1;
};

const char* KindName(Kind kind) {
  switch (kind) {
    case Kind::Typical: return "Typical";
    case Kind::Full: return "Full";
    case Kind::Odd: return "Odd";
    case Kind::Mixed: return "Mixed";
  }
  return "?";
}

// (package, kind, cut last block)
class EveryKind : public testing::TestWithParam<std::tuple<Package, Kind, bool>> {};

TEST_P(EveryKind, EveryClientIsOneBlockOfTheSequence) {
  const auto [package, kind, cut] = GetParam();
  // 26 odd clients go through every odd flavour twice; 40 full ones include several with
  // long texts, the largest blocks.
  const Options options{package, kind, kind == Kind::Full ? 40 : 26, 5, cut};
  OpenedFile file(options);
  ASSERT_EQ(file.result(), kXferLdrOpened);
  const size_t lines = SequenceCount(package);
  int blocks = 0;
  kxtest::CapturedDiagnostics diagnostics;
  while (LoadClient()) {
    const bool last = blocks + 1 == options.clients;
    if (cut && last) {
      EXPECT_LT(LinesOfBlock(), lines);
    } else {
      EXPECT_EQ(LinesOfBlock(), lines) << "client " << blocks;
      // The source account is on its own field's line, wherever the kind put it.
      const auto fields = kxgen::ClientFields(options, blocks);
      const auto account = fields.find(kClientSourceAccountField);
      if (kxgen::ClientKind(kind, blocks) != Kind::Odd) {
        ASSERT_NE(account, fields.end());
        EXPECT_EQ(account->second, kxgen::SourceAccount(blocks));
      }
      EXPECT_STREQ(RawFieldText(kClientSourceAccountField),
                   account == fields.end() ? "" : account->second.c_str())
          << "client " << blocks;
    }
    ++blocks;
  }
  const std::string output = diagnostics.Take();
  EXPECT_THAT(output, Not(HasSubstr("too small")));
  EXPECT_EQ(blocks, options.clients);
  EXPECT_EQ(CountClientMarkers(file.path().c_str()), cut ? options.clients - 1 : options.clients);
}

INSTANTIATE_TEST_SUITE_P(
    BothPackages, EveryKind,
    testing::Combine(testing::Values(Package::Fernwick, Package::Quillan),
                     testing::Values(Kind::Typical, Kind::Full, Kind::Odd, Kind::Mixed),
                     testing::Bool()),
    [](const testing::TestParamInfo<EveryKind::ParamType>& param) {
      return std::string(std::get<0>(param.param) == Package::Quillan ? "Quillan" : "Fernwick") +
             KindName(std::get<1>(param.param)) + (std::get<2>(param.param) ? "Cut" : "");
    });

// Typical and full texts are clean, so every field reads back by its number exactly as
// written: the lines follow the converter's sequence.
class CleanKinds : public testing::TestWithParam<std::tuple<Package, Kind>> {};

TEST_P(CleanKinds, EveryFieldReadsBackByNumber) {
  const auto [package, kind] = GetParam();
  const Options options{package, kind, 6, 11};
  OpenedFile file(options);
  ASSERT_EQ(file.result(), kXferLdrOpened);
  for (int client = 0; client < options.clients; ++client) {
    ASSERT_TRUE(LoadClient());
    const auto fields = kxgen::ClientFields(options, client);
    if (kind == Kind::Full) {
      EXPECT_EQ(fields.size(), SequenceCount(package));
    }
    for (const auto& [field, text] : fields) {
      ASSERT_STREQ(RawFieldText(field), text.c_str()) << "client " << client << " field " << field;
    }
  }
  EXPECT_FALSE(LoadClient());
}

INSTANTIATE_TEST_SUITE_P(BothPackages, CleanKinds,
                         testing::Combine(testing::Values(Package::Fernwick, Package::Quillan),
                                          testing::Values(Kind::Typical, Kind::Full)));

TEST(Generator, SameOptionsSameBytesAndClientsIndependentOfTheFileLength) {
  const Options options{Package::Quillan, Kind::Mixed, 9, 3};
  const std::string once = kxgen::Generate(options);
  EXPECT_EQ(once, kxgen::Generate(options));
  Options otherSeed = options;
  otherSeed.seed = 4;
  EXPECT_NE(once, kxgen::Generate(otherSeed));
  Options longer = options;
  longer.clients = 12;
  EXPECT_EQ(kxgen::Generate(longer).compare(0, once.size(), once), 0);
  Options none = options;
  none.clients = 0;
  EXPECT_EQ(kxgen::Generate(none), kxgen::HeaderLine(Package::Quillan));
}

TEST(Generator, SourceAccountsAreUniqueOutsideOddClients) {
  const Options options{Package::Fernwick, Kind::Typical, 3, 1};
  EXPECT_EQ(kxgen::SourceAccount(0), "GEN0000001");
  EXPECT_EQ(kxgen::SourceAccount(1233), "GEN0001234");
  EXPECT_EQ(kxgen::ClientFields(options, 2).at(kClientSourceAccountField), "GEN0000003");
}

uint64_t Fnv1a64(const std::string& bytes) {
  uint64_t hash = 0xCBF29CE484222325ull;
  for (char byte : bytes) {
    hash ^= static_cast<unsigned char>(byte);
    hash *= 0x100000001B3ull;
  }
  return hash;
}

// Benchmark inputs and seed corpora are compared by these hashes across platforms and
// builds: they change only with a deliberate change of the generator's output, and then
// the new values are pinned here in the same change.
TEST(Generator, PinnedOutput) {
  EXPECT_EQ(Fnv1a64(kxgen::Generate({Package::Fernwick, Kind::Mixed, 12, 1})),
            0x721336E78F433E9Aull);
  EXPECT_EQ(Fnv1a64(kxgen::Generate({Package::Quillan, Kind::Mixed, 12, 1})),
            0x6DF7FC7A7939109Aull);
  EXPECT_EQ(Fnv1a64(kxgen::Generate({Package::Fernwick, Kind::Odd, 13, 7, true})),
            0x970593380DB023FCull);
  EXPECT_EQ(Fnv1a64(kxgen::Generate({Package::Quillan, Kind::Typical, 100, 42})),
            0x8557D84E6BD6A250ull);
}

using kxtest::ReadFile;

TEST(Command, WritesWhatGenerateGives) {
  kxtest::TempDir dir;
  const std::string out = (dir.path() / "out.xtr").string();
  const std::string command = std::string(KXW_GENERATE) +
                              " --package quillan --kind odd --clients 14 --seed 9 --cut-last " +
                              out;
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  EXPECT_EQ(ReadFile(out), kxgen::Generate({Package::Quillan, Kind::Odd, 14, 9, true}));

  const std::string toStdout =
      std::string(KXW_GENERATE) + " --package fernwick --clients 2 - > " + out;
  ASSERT_EQ(std::system(toStdout.c_str()), 0);
  EXPECT_EQ(ReadFile(out), kxgen::Generate({Package::Fernwick, Kind::Typical, 2, 1}));

  const std::string bad = std::string(KXW_GENERATE) + " --package nowhere " + out + " 2>/dev/null";
  EXPECT_NE(std::system(bad.c_str()), 0);
}

}  // namespace
