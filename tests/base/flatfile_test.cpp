// Tests of flat archive mounting, precedence, member reads and the refusal of damaged archives.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/base/debuglog.h"
#include "core/base/resolvepath.h"
#include "core/base/tfile.h"
#include "core/base/tflatfilemap.h"
#include "files_testutil.h"

namespace {

using filestest::ReadThroughFile;
using filestest::WriteFile;

// One archive entry as a test writes it. The bytes go into the archive unchanged, so line ends and
// letter case in the name reach the reader exactly as given here.
struct Member {
  std::string name;
  std::string bytes;
};

// Appends the value in four bytes, lowest first, whatever the byte order of the machine: 54
// becomes 36 00 00 00 in hex.
void PutWord(std::string& out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out += char(value >> (8 * i));
}

// A "TSPK" archive: the directory, then the members' bytes in order.
std::string MakeArchive(const std::vector<Member>& members) {
  // The 8 is the tag plus the member count. An entry takes one length byte, the name and two
  // words, so an archive holding just ok.txt has a directory of 8 + 1 + 6 + 8 = 23 bytes.
  size_t directory = 8;
  for (const Member& m : members) directory += 1 + m.name.size() + 8;
  std::string out = "TSPK";
  PutWord(out, uint32_t(members.size()));
  // Offsets count from the start of the archive, so the first member lies right behind the
  // directory. The running sum holds only while the bytes are appended below in the same order as
  // the entries.
  uint32_t offset = uint32_t(directory);
  for (const Member& m : members) {
    // The name length has a single byte, so a name over 255 bytes would give a directory that
    // cannot be read back.
    out += char(m.name.size());
    out += m.name;
    PutWord(out, offset);
    PutWord(out, uint32_t(m.bytes.size()));
    offset += uint32_t(m.bytes.size());
  }
  for (const Member& m : members) out += m.bytes;
  return out;
}

class FlatFiles : public filestest::AssetTreeTest {};

TEST_F(FlatFiles, LaterArchiveBeatsEarlierAndLooseFilesBeatBoth) {
  WriteFile(Abs("assets/data1.tsp"), MakeArchive({{"fonts/main.mvec", "one"}, {"images/bg.png", "png1"}, {"only1.txt", "1"}}));
  WriteFile(Abs("assets/data2.tsp"), MakeArchive({{"Fonts/Main.MVEC", "two"}, {"images/bg.png", "png2"}}));
  // The letter case differs from the members' names on purpose: the loose file must still take
  // over the key images/bg.png.
  WriteFile(Abs("assets/Images/BG.png"), "loose");
  WriteFile(Abs("assets/readme.txt"), "not an archive");
  InitAssetPaths();
  EXPECT_EQ(GetFlatFileCount(), 2u);
  EXPECT_EQ(ReadThroughFile("fonts/main.mvec"), "two");
  EXPECT_EQ(ReadThroughFile("only1.txt"), "1");
  EXPECT_EQ(ReadThroughFile("images/bg.png"), "loose");
  // The key reads archive index, offset, length. data2.tsp is the second archive, hence 1, and its
  // directory takes 8 + (1 + 15 + 8) + (1 + 13 + 8) = 54 bytes, so its first member starts at 54.
  EXPECT_STREQ(FindAssetPath("fonts/main.mvec").CStr(), "@1:54,3");

  // Mounting again (or from elsewhere) puts nothing over a loose file.
  EXPECT_TRUE(LoadFlatFile("::assets/data2.tsp"));
  // Mounting a path that is already mounted takes its old slot again, so the count does not grow.
  EXPECT_EQ(GetFlatFileCount(), 2u);
  EXPECT_EQ(ReadThroughFile("images/bg.png"), "loose");
  EXPECT_EQ(ReadThroughFile("fonts/main.mvec"), "two");
}

TEST_F(FlatFiles, AnyNameHoldingTspIsTriedAndEmptyArchivesMount) {
  WriteFile(Abs("assets/extra.tsp.bak"), MakeArchive({{"extra.txt", "extra"}}));
  WriteFile(Abs("assets/empty.tsp"), MakeArchive({}));
  WriteFile(Abs("assets/fake.tsp"), "JUNKJUNK");
  WriteFile(Abs("assets/UPPER.TSP"), MakeArchive({{"upper.txt", "u"}}));  // ".tsp" is matched as written
  InitAssetPaths();
  // The two are extra.tsp.bak and empty.tsp, whose directory is just tag and zero count. fake.tsp
  // is tried but lacks the tag.
  EXPECT_EQ(GetFlatFileCount(), 2u);
  EXPECT_EQ(ReadThroughFile("extra.txt"), "extra");
  EXPECT_EQ(ReadThroughFile("upper.txt"), "<closed>");
}

TEST_F(FlatFiles, MemberReadsSetTheEndFlagOnlyWhenAskingPastTheEnd) {
  WriteFile(Abs("assets/a.tsp"), MakeArchive({{"eight.bin", "01234567"}, {"text.txt", "a\r\nb\r\n"}}));
  InitAssetPaths();
  TFile file;
  ASSERT_TRUE(file.Open("eight.bin", kFileReadBinary));
  char buffer[16];
  file.Seek(5, kSeekStart);
  // 5 + 3 lands exactly on the length of 8. Reaching the end is not enough to set the flag; the
  // request for 10 below asks past it and gets the 3 bytes that are left.
  EXPECT_EQ(file.Read(buffer, 3), 3);
  EXPECT_FALSE(file.Eof());
  file.Seek(5, kSeekStart);
  EXPECT_EQ(file.Read(buffer, 10), 3);
  EXPECT_TRUE(file.Eof());
  EXPECT_EQ(std::string(buffer, 3), "567");
  file.Seek(100, kSeekStart);  // clamped, the flag stays
  EXPECT_EQ(file.Tell(), 8);
  EXPECT_TRUE(file.Eof());
  // Stepping back from 8 to 7 clears the flag, which the seek before it did not.
  file.Unget();
  EXPECT_EQ(file.Tell(), 7);
  EXPECT_FALSE(file.Eof());
  file.Seek(-1, kSeekStart);  // before the start ends at the length
  EXPECT_EQ(file.Tell(), 8);

  EXPECT_EQ(ReadThroughFile("text.txt", kFileReadText), "a\nb\n");
  EXPECT_EQ(ReadThroughFile("text.txt", kFileReadBinary), "a\r\nb\r\n");

  ASSERT_TRUE(file.Open("eight.bin", kFileWriteBinary));  // members accept writers and store nothing
  EXPECT_EQ(file.Write("xx", 2), 0);
  EXPECT_EQ(ReadThroughFile("eight.bin"), "01234567");
}

TEST_F(FlatFiles, DamagedArchivesAreRefusedWhole) {
  std::string outside = MakeArchive({{"ok.txt", "ok"}, {"bad.txt", "bad"}});
  // The index skips the header (8), the whole ok.txt entry (1 + 6 + 8), then the length byte, name
  // and offset of bad.txt (1 + 7 + 4). The ok.txt entry stays valid, yet must not be found either.
  outside[8 + 1 + 6 + 8 + 1 + 7 + 4] = char(100);  // bad.txt's length runs past the end
  // Keeps the header, the first entry and 5 bytes of the second: its length byte and "seco".
  std::string cut = MakeArchive({{"first.txt", "1"}, {"second.txt", "2"}}).substr(0, 8 + 1 + 9 + 8 + 5);
  std::string huge = MakeArchive({{"big.txt", "x"}});
  // Byte 3 of a word is its highest, so the offset 24 turns into 0xff000018.
  huge[8 + 1 + 7 + 3] = char(0xff);  // an offset near 4 GB
  WriteFile(Abs("assets/outside.tsp"), outside);
  WriteFile(Abs("assets/cut.tsp"), cut);
  WriteFile(Abs("assets/huge.tsp"), huge);
  WriteFile(Abs("assets/nocount.tsp"), "TSPK");
  TDebugLogCapture log;
  InitAssetPaths();
  EXPECT_EQ(GetFlatFileCount(), 0u);
  for (const char* key : {"ok.txt", "bad.txt", "first.txt", "second.txt", "big.txt"})
    EXPECT_STREQ(FindAssetPath(key).CStr(), "") << key;
  EXPECT_TRUE(log.Contains("::assets/outside.tsp"));
  EXPECT_TRUE(log.Contains("::assets/cut.tsp"));
  EXPECT_TRUE(log.Contains("::assets/huge.tsp"));
}

TEST_F(FlatFiles, NoReadPassesTheMapping) {
  // gone.txt gets offset 42 and length 100. The archive written below has 27 bytes in total, so
  // that range starts behind its end.
  WriteFile(Abs("assets/a.tsp"), MakeArchive({{"gone.txt", std::string(100, 'g')}, {"kept.txt", "k"}}));
  InitAssetPaths();
  // The archive shrinks and is mounted again: the old key now points past the new mapping.
  WriteFile(Abs("assets/a.tsp"), MakeArchive({{"kept.txt", "k2"}}));
  ASSERT_TRUE(LoadFlatFile("::assets/a.tsp"));
  TDebugLogCapture log;
  EXPECT_EQ(ReadThroughFile("gone.txt"), "<closed>");
  EXPECT_TRUE(log.Contains("error reading @0:"));
  EXPECT_EQ(ReadThroughFile("kept.txt"), "k2");

  TFile file;
  // In turn: no length, no offset, an archive index that is not mounted, an index that is no
  // number, and text after the length.
  for (const char* location : {"@0:1", "@0", "@9:0,1", "@x:0,1", "@0:0,1x"}) {
    SetAssetPath("raw", location);
    EXPECT_FALSE(file.Open("raw", kFileReadBinary)) << location;
  }
}

TEST_F(FlatFiles, AMemberStaysReadableWhileItsArchiveIsMountedAgain) {
  WriteFile(Abs("assets/a.tsp"), MakeArchive({{"m.txt", "first"}}));
  InitAssetPaths();
  TFile file;
  ASSERT_TRUE(file.Open("m.txt", kFileReadBinary));
  // Renaming another file over the name leaves the old bytes to the open mapping, and the write
  // that follows goes to the new file. Writing to a.tsp directly could change the bytes the open
  // member reads.
  WriteFile(Abs("assets/b.tsp"), "");
  plat::RenameFile(Abs("assets/b.tsp"), Abs("assets/a.tsp"));  // the old file's bytes stay mapped
  WriteFile(Abs("assets/a.tsp"), MakeArchive({{"m.txt", "other"}}));
  ASSERT_TRUE(LoadFlatFile("::assets/a.tsp"));
  char text[8] = {};
  EXPECT_EQ(file.Read(text, 5), 5);
  EXPECT_STREQ(text, "first");
  EXPECT_EQ(ReadThroughFile("m.txt"), "other");
}

TEST_F(FlatFiles, MembersMayNotStandInForTheUsersFiles) {
  // The prefix is recognised whatever its letter case. Just this member is dropped and named in
  // the log; the rest of the archive mounts.
  WriteFile(Abs("assets/a.tsp"), MakeArchive({{"User:profiles.dat", "fake"}, {"fine.txt", "ok"}}));
  TDebugLogCapture log;
  InitAssetPaths();
  EXPECT_STREQ(FindAssetPath("user:profiles.dat").CStr(), "");
  EXPECT_EQ(ReadThroughFile("fine.txt"), "ok");
  EXPECT_TRUE(log.Contains("User:profiles.dat"));
}

TEST_F(FlatFiles, MembersOfForgottenArchivesFailToOpenQuietly) {
  WriteFile(Abs("assets/a.tsp"), MakeArchive({{"m.txt", "x"}}));
  InitAssetPaths();
  // The key of m.txt outlives the unmounting, so the open below still finds a location but no
  // archive behind it.
  UnmountFlatFiles();
  TDebugLogCapture log;
  EXPECT_EQ(ReadThroughFile("m.txt"), "<closed>");  // index beyond the list: nothing logged
  EXPECT_TRUE(log.Lines().empty());
}

}  // namespace
