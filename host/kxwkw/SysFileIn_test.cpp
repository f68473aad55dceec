/*
 * Tests SysFileIn and SysFileOut together, mostly on images that SysFileOut builds in memory and
 * the fixture writes to a temporary file. SysFileIn is taken through Init, OpenSectionRead and
 * Read, and the tests pin down which step must refuse which damage: a bad header or directory
 * stops Init, while a section range outside the file stops the opening of that section alone. The
 * last two tests cover what SysFileOut refuses and how its Write treats files already in the
 * directory.
 */
#include "kxwkw/SysFileIn.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "TempDir.h"
#include "kxwkw/SysFileOut.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<unsigned char>;

class SysFileInTest : public testing::Test {
 protected:
  // Reuses one file name, so a second call in the same test replaces the earlier contents. The
  // stream is a temporary that is destroyed at the end of its statement, which flushes and closes
  // the file before the path is returned.
  std::string WriteBytes(const Bytes& bytes) {
    std::string path = (dir_.path() / "sys.bin").string();
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    return path;
  }
  // A file with "T1KW" sections 1 and 2 and a section of another file "T1KWX".
  static Bytes Sample() {
    // Header and three entries take 16 + 3 * 20 = 76 bytes, so the sections start at 76, 78 and 83
    // and the image is 84 bytes long. Tests below rely on these positions and on the order of the
    // entries.
    SysFileOut out;
    out.AddSection("T1KWX", 1, {9, 9});
    out.AddSection("T1KW", 1, {1, 2, 3, 4, 5});
    out.AddSection("T1KW", 2, {7});
    return out.Image();
  }

  kxtest::TempDir dir_;
};

// A section that lies beyond 2 GB (a sparse file of 3 GB): found and read also by a
// 32-bit build, whose file positions are 64 bits wide.
TEST_F(SysFileInTest, ReadsASectionBeyondTwoGigabytes) {
#ifdef _WIN32
  GTEST_SKIP() << "needs a file system that makes sparse files";
#endif
  constexpr uint32_t kOffset = 0xC0000000u;  // 3 GB
  // One directory entry: name at byte 16, number 1 at 24, offset at 28 with 0xC0 as its top byte,
  // and length 4 at 32. That makes 36 bytes in all.
  Bytes header = {'K', 'X', 'S', 'Y', 'S', 'F', '0', '1', 1, 0, 0, 0, 0, 0,    0, 0, 'T', '1',
                  'K', 'W', 0,   0,   0,   0,   1,   0,   0, 0, 0, 0, 0, 0xC0, 4, 0, 0,   0};
  std::string path = WriteBytes(header);
  FILE* file = std::fopen(path.c_str(), "r+b");
  ASSERT_NE(file, nullptr);
  // Writing after a seek past the end leaves a gap and makes the file 0xC0000004 bytes long,
  // exactly the end of the section, so the range check in OpenSectionRead passes.
  ASSERT_EQ(fseeko(file, static_cast<off_t>(kOffset), SEEK_SET), 0);
  ASSERT_EQ(std::fwrite("\x01\x02\x03\x04", 1, 4, file), 4u);
  // Closing flushes the four bytes; Init measures the file size, so this must come first.
  std::fclose(file);

  SysFileIn in;
  ASSERT_TRUE(in.Init(path.c_str(), "T1KW", 0, 0, 0));
  ASSERT_TRUE(in.OpenSectionRead(1));
  unsigned char buf[4] = {0};
  ASSERT_TRUE(in.Read(buf, 4));
  EXPECT_EQ(buf[3], 4);
}

TEST_F(SysFileInTest, ReadsSectionsSequentiallyWithinTheirBounds) {
  SysFileIn in;
  ASSERT_TRUE(in.Init(WriteBytes(Sample()).c_str(), "T1KW", 0, 0, 0));
  ASSERT_TRUE(in.OpenSectionRead(1));
  EXPECT_EQ(in.SectionLength(), 5u);
  unsigned char buf[8] = {0};
  ASSERT_TRUE(in.Read(buf, 2));
  EXPECT_EQ(buf[0], 1);
  EXPECT_EQ(buf[1], 2);
  // A read that would pass the end of the section delivers nothing.
  std::memset(buf, 0xEE, sizeof buf);
  // Three bytes remain and four are asked for. The refusal leaves the read position alone, so the
  // next read of three still ends with the value 5.
  EXPECT_FALSE(in.Read(buf, 4));
  EXPECT_EQ(buf[0], 0xEE);
  ASSERT_TRUE(in.Read(buf, 3));
  EXPECT_EQ(buf[2], 5);
  EXPECT_FALSE(in.Read(buf, 1));
  // Reopening starts at the section's first byte again.
  ASSERT_TRUE(in.OpenSectionRead(2));
  ASSERT_TRUE(in.Read(buf, 1));
  EXPECT_EQ(buf[0], 7);
  // A failed open also closes section 2, which was open until now, so reading fails and the length
  // falls back to 0.
  EXPECT_FALSE(in.OpenSectionRead(3));
  EXPECT_FALSE(in.Read(buf, 1));
  EXPECT_EQ(in.SectionLength(), 0u);
}

TEST_F(SysFileInTest, NameIsComparedExactly) {
  std::string path = WriteBytes(Sample());
  // A prefix, another letter case, a longer name, and nine characters, which exceed the 8-byte
  // name field.
  for (const char* name : {"T1K", "t1kw", "T1KWXY", "T1KWXYZW9"}) {
    SysFileIn in;
    EXPECT_FALSE(in.Init(path.c_str(), name, 0, 0, 0)) << name;
    EXPECT_FALSE(in.OpenSectionRead(1)) << name;
  }
  SysFileIn other;
  ASSERT_TRUE(other.Init(path.c_str(), "T1KWX", 0, 0, 0));
  ASSERT_TRUE(other.OpenSectionRead(1));
  unsigned char buf[2];
  EXPECT_TRUE(other.Read(buf, 2));
  EXPECT_EQ(buf[0], 9);
}

TEST_F(SysFileInTest, DamagedFilesFailWithoutReadingOutsideThem) {
  Bytes good = Sample();
  struct Case {
    const char* what;
    Bytes bytes;
  };
  Bytes badMagic = good;
  badMagic[7] = '2';
  Bytes hugeDirectory = good;
  // Turns the entry count 3 into 0x7F0000FF, a directory far larger than the file.
  hugeDirectory[8] = 0xFF;
  hugeDirectory[11] = 0x7F;
  Bytes directoryPastEnd = good;
  // Keeps 56 bytes, room for two entries, while the header still announces three.
  directoryPastEnd.resize(16 + 2 * 20);
  Case cases[] = {
      {"empty file", {}},
      {"header cut short", Bytes(good.begin(), good.begin() + 10)},
      {"bad magic", badMagic},
      {"directory count beyond the file", hugeDirectory},
      {"directory cut short", directoryPastEnd},
  };
  for (const Case& c : cases) {
    SysFileIn in;
    EXPECT_FALSE(in.Init(WriteBytes(c.bytes).c_str(), "T1KW", 0, 0, 0)) << c.what;
    unsigned char buf[1];
    EXPECT_FALSE(in.OpenSectionRead(1)) << c.what;
    EXPECT_FALSE(in.Read(buf, 1)) << c.what;
  }
  SysFileIn missing;
  EXPECT_FALSE(missing.Init((dir_.path() / "none").string().c_str(), "T1KW", 0, 0, 0));
}

TEST_F(SysFileInTest, SectionPastTheEndOfTheFileCannotBeOpened) {
  Bytes bytes = Sample();
  // Second entry (T1KW section 1): length field at 16 + 20 + 16 made huge.
  bytes[16 + 20 + 16 + 3] = 0x80;
  SysFileIn in;
  ASSERT_TRUE(in.Init(WriteBytes(bytes).c_str(), "T1KW", 0, 0, 0));
  EXPECT_FALSE(in.OpenSectionRead(1));
  unsigned char buf[1];
  EXPECT_FALSE(in.Read(buf, 1));
  EXPECT_TRUE(in.OpenSectionRead(2));
  // Section truncated by cutting the file: its bytes no longer lie within the file.
  Bytes cut = Sample();
  // Leaves 83 bytes: section 1 ends at 83 and still fits, section 2 would end at 84.
  cut.pop_back();
  SysFileIn in2;
  ASSERT_TRUE(in2.Init(WriteBytes(cut).c_str(), "T1KW", 0, 0, 0));
  EXPECT_TRUE(in2.OpenSectionRead(1));
  EXPECT_FALSE(in2.OpenSectionRead(2));
}

TEST_F(SysFileInTest, EveryTruncationOrByteDamageFailsCleanly) {
  const Bytes good = Sample();
  for (size_t length = 0; length <= good.size(); ++length) {
    SysFileIn in;
    bool opened =
        in.Init(WriteBytes(Bytes(good.begin(), good.begin() + static_cast<long>(length))).c_str(),
                "T1KW",
                0,
                0,
                0);
    // From 76 bytes on the directory is complete, so Init succeeds even where the section data is
    // cut off.
    EXPECT_EQ(opened, length >= 16 + 3 * 20) << length;
    // Section 1 occupies bytes 78 to 82, section 2 byte 83.
    EXPECT_EQ(in.OpenSectionRead(1), length >= 83) << length;
    unsigned char buf[5];
    EXPECT_EQ(in.Read(buf, 5), length >= 83) << length;
    EXPECT_EQ(in.OpenSectionRead(2), length == good.size()) << length;
  }
  // Any single damaged byte of the header or directory: calls may fail, reads stay in the file.
  for (size_t at = 0; at < 16 + 3 * 20; ++at) {
    for (unsigned char value : {uint8_t{0x00}, uint8_t{0x7F}, uint8_t{0xFF}}) {
      Bytes damaged = good;
      damaged[at] = value;
      SysFileIn in;
      // The result is ignored because either outcome is allowed, depending on the byte hit.
      in.Init(WriteBytes(damaged).c_str(), "T1KW", 0, 0, 0);
      for (int section : {1, 2}) {
        if (!in.OpenSectionRead(section)) continue;
        unsigned char buf[64];
        uint32_t n = in.SectionLength();
        EXPECT_LE(n, damaged.size());
        EXPECT_EQ(in.Read(buf, n < sizeof buf ? n : sizeof buf), true) << at;
      }
    }
  }
}

TEST(SysFileOutTest, RefusesBadNamesAndDuplicates) {
  SysFileOut out;
  EXPECT_TRUE(out.AddSection("T1KW", 1, {}));
  EXPECT_FALSE(out.AddSection("T1KW", 1, {}));
  EXPECT_FALSE(out.AddSection("", 1, {}));
  EXPECT_FALSE(out.AddSection("NINECHARS", 1, {}));
  std::string why;
  // A missing directory gives ENOENT, which ends the search for a temporary name at the first try.
  EXPECT_FALSE(out.Write("/nonexistent-dir/x/y", &why));
  EXPECT_EQ(why, std::strerror(ENOENT));
}

// A file of the user's that happens to bear the temporary file's name is left alone.
TEST(SysFileOutTest, WritesOverNoFileButItsOwn) {
  kxtest::TempDir dir;
  const fs::path out = dir.path() / "t3kw.sys";
  auto write = [](const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
  };
  auto read = [](const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  write(out, "an earlier keyword file");
  // With ".tmp" and ".1.tmp" taken, Write has to go on to ".2.tmp".
  write(fs::path(out.string() + ".tmp"), "the user's notes");
  write(fs::path(out.string() + ".1.tmp"), "more notes");
  SysFileOut file;
  ASSERT_TRUE(file.AddSection("T1KW", 1, {1, 2, 3}));
  ASSERT_TRUE(file.Write(out.string()));
  EXPECT_EQ(read(out).size(), file.Image().size());
  EXPECT_EQ(read(fs::path(out.string() + ".tmp")), "the user's notes");
  EXPECT_EQ(read(fs::path(out.string() + ".1.tmp")), "more notes");
  // The output and the two notes: the temporary file was renamed, not left behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 3);
}

}  // namespace
