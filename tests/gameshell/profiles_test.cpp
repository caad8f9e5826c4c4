// Player profiles and "user:profiles.dat": the byte layout against fixtures, damaged files kept
// aside, the checksum of a cleared progress block, the current profile through list changes, name
// rules, and saves that fail or are killed half way.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "core/base/debuglog.h"
#include "game/shell/profiles/tzrprofilemanager.h"
#include "game/shell/profiles/userfilenotice.h"
#include "platform/os/durablefile.h"
#include "tests/gameshell/shellfixtures.h"

namespace {

using gameshell::TMemoryUserFiles;
using gameshell::TUserFolder;

const std::string kFile = "user:profiles.dat";
const std::string kHeader = "09.000.013";

void Le32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(char((v >> (8 * i)) & 0xFF));
}

struct Record {
  std::string name, level = "level1";
  uint8_t cursor = 1, tutorial = 1;
  uint32_t reserved = 0;
  std::string progress;
  // The checksum as the file format defines it: the record image's byte sum.
  uint32_t Sum() const {
    uint32_t s = 0;
    for (unsigned char c : name + level + progress) s += c;
    for (uint32_t v : {uint32_t(progress.size()), reserved})
      for (int i = 0; i < 4; ++i) s += (v >> (8 * i)) & 0xFF;
    return s + cursor + tutorial;
  }
  Record(std::string n, std::string l = "level1", uint8_t c = 1, uint8_t t = 1, uint32_t r = 0, std::string p = "")
      : name(std::move(n)), level(std::move(l)), cursor(c), tutorial(t), reserved(r), progress(std::move(p)) {}
  std::string Bytes(int checksumDelta = 0) const {
    std::string out(1, char(name.size()));
    out += name;
    out += char(cursor);
    out += char(tutorial);
    out += char(level.size());
    out += level;
    Le32(out, reserved);
    Le32(out, uint32_t(progress.size()));
    out += progress;
    Le32(out, Sum() + uint32_t(checksumDelta));
    return out;
  }
};

std::string FileOf(const std::vector<std::string>& records) {
  std::string out = kHeader + char(records.size());
  for (const std::string& r : records) out += r;
  return out;
}

std::string ReadDisk(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(ProfileFile, TheBlankProfileAMatchesItsTestVectorAndRoundTripsByteForByte) {
  const std::string vector = kHeader + std::string("\x01\x01" "A" "\x01\x01\x06" "level1", 12) +
                             std::string("\0\0\0\0" "\0\0\0\0" "\x8C\x02\0\0", 12);
  ASSERT_EQ(vector.size(), 34u);
  SProfile blank;
  blank.SetName("A");
  EXPECT_EQ(SProfileChecksum(blank), 0x28Cu);

  TMemoryUserFiles files;
  files.files[kFile] = vector;
  TZRProfileManager profiles(&files);
  ASSERT_EQ(profiles.Load(), TZRProfileManager::ELoad::kLoaded);
  ASSERT_EQ(profiles.GetCount(), 1);
  SProfile& a = *profiles.GetProfile(0);
  EXPECT_STREQ(a.GetName().CStr(), "A");
  EXPECT_STREQ(a.GetLevelName().CStr(), "level1");
  EXPECT_EQ(a.progressLength, 0);
  EXPECT_EQ(a.cursorFlag, 1);
  EXPECT_EQ(a.tutorialFlag, 1);
  EXPECT_EQ(profiles.Serialise(), vector);
  // Made afresh, the same profile writes the same bytes.
  TMemoryUserFiles fresh;
  TZRProfileManager made(&fresh);
  ASSERT_TRUE(made.Add("A"));
  ASSERT_TRUE(made.SelectByName("A"));
  ASSERT_TRUE(made.Save());
  EXPECT_EQ(fresh.files[kFile], vector);
}

TEST(ProfileFile, EveryFieldSurvivesARoundTrip) {
  Record full("Mira", "level3", 0, 0, 0xA1B2C3D4u, std::string(SProfile::kProgressSize, '\x7F'));
  Record some("Jon", "", 1, 0, 7, std::string("\x01\x00\x02", 3));
  TMemoryUserFiles files;
  const std::string image = FileOf({full.Bytes(), some.Bytes()});
  files.files[kFile] = image;
  TZRProfileManager profiles(&files);
  std::string why;
  std::vector<std::unique_ptr<SProfile>> parsed;
  EXPECT_TRUE(TZRProfileManager::Parse(image, &parsed, &why)) << why;
  ASSERT_EQ(profiles.Load(), TZRProfileManager::ELoad::kLoaded);
  ASSERT_EQ(profiles.GetCount(), 2);
  const SProfile& p = *profiles.GetProfile(0);
  EXPECT_EQ(p.reserved, 0xA1B2C3D4u);
  EXPECT_EQ(p.progressLength, SProfile::kProgressSize);
  EXPECT_EQ(p.cursorFlag, 0);
  EXPECT_EQ(profiles.GetProfile(1)->progressLength, 3);
  EXPECT_EQ(profiles.Serialise(), image);
}

TEST(ProfileFile, AFileCutAfterAnyByteIsKeptAsideAndTheWholeProfilesBeforeTheCutAreKept) {
  const std::string ann = Record("Ann").Bytes();
  const std::string image = FileOf({ann, Record("Bo", "level2", 0, 1, 3, "xyz").Bytes()});
  const size_t annEnds = kHeader.size() + 1 + ann.size();
  for (size_t length = 0; length < image.size(); ++length) {
    SCOPED_TRACE(length);
    TMemoryUserFiles files;
    files.files[kFile] = image.substr(0, length);
    TZRProfileManager profiles(&files);
    EXPECT_EQ(profiles.Load(), TZRProfileManager::ELoad::kSetAside);
    EXPECT_EQ(files.setAside[kFile + ".bad"], image.substr(0, length));
    const int whole = length >= annEnds ? 1 : 0;
    ASSERT_EQ(profiles.GetCount(), whole);
    EXPECT_EQ(profiles.LoadReport().recovered, whole);
    // What was recovered is in a fresh file at once; nothing recovered writes nothing.
    if (whole)
      EXPECT_EQ(files.files[kFile], FileOf({ann}));
    else
      EXPECT_EQ(files.files.count(kFile), 0u);
  }
}

// A damaged file is kept aside with one log line, and every record that reads and checks is
// recovered wherever the damage lies: lengths the format refuses, bad checksums, a wrong version,
// more records than the count says, stray bytes between records or after the last.
TEST(ProfileFile, DamageIsLoggedOnceAndEveryRecordThatReadsAndChecksIsRecovered) {
  std::string longName = Record(std::string(31, 'n')).Bytes();
  longName[0] = 32;  // claims one byte more than the field holds
  longName.insert(32, "n");
  std::string longLevel = Record("L", std::string(32, 'l')).Bytes();
  Record negative{"Neg"};
  std::string negativeBytes = negative.Bytes();
  // The progress length sits after name, flags and level name and the reserved integer.
  std::memcpy(&negativeBytes[1 + 3 + 2 + 1 + 6 + 4], "\xFF\xFF\xFF\xFF", 4);
  std::string tooLong = Record("Big", "level1", 1, 1, 0, std::string(SProfile::kProgressSize + 1, 'p')).Bytes();
  auto counted = [](int count, const std::vector<std::string>& records) {
    std::string out = kHeader + char(count);
    for (const std::string& r : records) out += r;
    return out;
  };
  const std::string a = Record("A").Bytes(), c = Record("C").Bytes();
  const std::string b = Record("Bea", "level2", 0, 1, 9, "pro").Bytes();
  auto withName = [](size_t length) {
    std::string r = Record("N").Bytes();
    r[0] = char(length);
    r.insert(2, std::string(length - 1, 'n'));
    return r;
  };
  auto withProgressLength = [](const std::string& name, uint32_t length) {
    std::string r = Record(name, "level1", 1, 1, 0, "xy").Bytes();
    const size_t at = 1 + name.size() + 2 + 1 + 6 + 4;
    for (int i = 0; i < 4; ++i) r[at + size_t(i)] = char((length >> (8 * i)) & 0xFF);
    return r;
  };
  std::vector<std::string> eight, eightNames;
  for (int i = 0; i < 8; ++i) {
    eightNames.push_back("P" + std::to_string(i + 1));
    eight.push_back(i == 3 ? withProgressLength(eightNames.back(), 0x7FFFFFFF) : Record(eightNames.back()).Bytes());
  }
  std::vector<std::string> sevenNames = eightNames;
  sevenNames.erase(sevenNames.begin() + 3);
  std::string wrongVersion = FileOf({a, b, c});
  wrongVersion[9] = '2';
  struct Case {
    const char* what;
    std::string file;
    const char* logged;
    std::vector<std::string> kept;
  } cases[] = {
      {"name longer than its field", FileOf({longName}), "name: longer than 31 bytes", {}},
      {"level name longer than its field", FileOf({longLevel}), "level name: longer than 31 bytes", {}},
      {"negative progress length", FileOf({negativeBytes}), "progress length: outside 0..16384", {}},
      {"progress longer than the block", FileOf({tooLong}), "progress length: outside 0..16384", {}},
      {"second of three with a wrong checksum",
       FileOf({Record("A").Bytes(), Record("B").Bytes(1), Record("C").Bytes()}), "does not match profile 2", {"A", "C"}},
      {"a good one after one whose lengths cannot be followed", FileOf({Record("A").Bytes(), negativeBytes, Record("C").Bytes()}),
       "progress length: outside 0..16384", {"A", "C"}},
      {"count 0, two whole records", counted(0, {a, b}), "holds more than the 0 profile(s) it counts", {"A", "Bea"}},
      {"count 2, three whole records", counted(2, {a, b, c}), "holds more than the 2 profile(s) it counts",
       {"A", "Bea", "C"}},
      {"count 3, two records", counted(3, {a, b}), "ends after 2 of the 3 profiles it counts", {"A", "Bea"}},
      {"a 32-byte name in record 2", FileOf({a, withName(32), c}), "name: longer than 31 bytes", {"A", "C"}},
      {"a 255-byte name in record 2", FileOf({a, withName(255), c}), "name: longer than 31 bytes", {"A", "C"}},
      {"progress length 0x7FFFFFFF in record 4 of 8", FileOf(eight), "progress length: outside 0..16384", sevenNames},
      {"a wrong version", wrongVersion, "version: not 09.000.013", {"A", "Bea", "C"}},
      {"stray bytes and zeros between records", FileOf({a, std::string(40, '\0') + "junk\x05", b, c}),
       "byte 35: name: empty", {"A", "Bea", "C"}},
      {"a name that a zero cuts at its first byte", FileOf({a, Record(std::string("\0x", 2)).Bytes(), c}),
       "name: empty", {"A", "C"}},
      {"bytes after the last record", FileOf({a, b}) + "trailing", "8 byte(s) follow the 2 profile(s) it counts",
       {"A", "Bea"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TDebugLogCapture log;
    TMemoryUserFiles files;
    files.files[kFile] = c.file;
    TZRProfileManager profiles(&files);
    EXPECT_EQ(profiles.Load(), TZRProfileManager::ELoad::kSetAside);
    ASSERT_EQ(profiles.GetCount(), int(c.kept.size()));
    for (size_t i = 0; i < c.kept.size(); ++i) EXPECT_STREQ(profiles.GetName(int(i)).CStr(), c.kept[i].c_str());
    EXPECT_EQ(files.setAside[kFile + ".bad"], c.file);
    ASSERT_EQ(log.Lines().size(), 1u);
    EXPECT_TRUE(log.Contains(c.logged)) << log.Lines()[0];
    EXPECT_TRUE(log.Contains("kept as user:profiles.dat.bad, " + std::to_string(c.kept.size()) + " profile(s) recovered"))
        << log.Lines()[0];
    const SUserFileReport& report = profiles.LoadReport();
    EXPECT_EQ(report.problem, SUserFileReport::kDamaged);
    EXPECT_EQ(report.recovered, int(c.kept.size()));
    EXPECT_STREQ(report.keptAs.CStr(), "user:profiles.dat.bad");
    // The recovered records are whole: written back, they read as a good file with their fields.
    TZRProfileManager again(&files);
    ASSERT_EQ(again.Load(), c.kept.empty() ? TZRProfileManager::ELoad::kNoFile : TZRProfileManager::ELoad::kLoaded);
    EXPECT_EQ(again.GetCount(), int(c.kept.size()));
    if (const int bea = again.FindIndex("Bea"); bea >= 0) {
      EXPECT_EQ(again.GetProfile(bea)->progressLength, 3);
      EXPECT_EQ(again.GetProfile(bea)->reserved, 9u);
      EXPECT_STREQ(again.GetProfile(bea)->GetLevelName().CStr(), "level2");
    }
  }
  const std::string good = FileOf({Record("A").Bytes()});
  for (size_t i = 0; i < kHeader.size(); ++i) {
    SCOPED_TRACE(i);
    std::string wrong = good;
    wrong[i] ^= 0x01;
    TMemoryUserFiles files;
    files.files[kFile] = wrong;
    TZRProfileManager profiles(&files);
    EXPECT_EQ(profiles.Load(), TZRProfileManager::ELoad::kSetAside);
    EXPECT_EQ(files.setAside.size(), 1u);
  }
  TMemoryUserFiles none;
  TZRProfileManager profiles(&none);
  EXPECT_EQ(profiles.Load(), TZRProfileManager::ELoad::kNoFile);
}

TEST(ProfileFile, ClearingProgressWithAStaleTailStillLoads) {
  TMemoryUserFiles files;
  TZRProfileManager profiles(&files);
  ASSERT_TRUE(profiles.Add("Kim"));
  ASSERT_TRUE(profiles.SelectByName("Kim"));
  const std::string block(500, '\x55');
  ASSERT_TRUE(profiles.GetCurrent().SetProgress(reinterpret_cast<const uint8_t*>(block.data()), int(block.size())));
  // A finished level drops the progress by its length alone; the old bytes stay in the block.
  profiles.GetCurrent().progressLength = 0;
  profiles.GetCurrent().SetLevelName("level2");
  ASSERT_TRUE(profiles.Save());
  TZRProfileManager again(&files);
  ASSERT_EQ(again.Load(), TZRProfileManager::ELoad::kLoaded);
  ASSERT_EQ(again.GetCount(), 1);
  EXPECT_EQ(again.GetProfile(0)->progressLength, 0);
  EXPECT_EQ(again.GetProfile(0)->progress[0], 0);
  EXPECT_STREQ(again.GetProfile(0)->GetLevelName().CStr(), "level2");
}

TEST(ProfileList, HoldsAtMost255ProfilesAndTheFileCountMatches) {
  TMemoryUserFiles files;
  TZRProfileManager profiles(&files);
  for (int i = 0; i < TZRProfileManager::kMaxProfiles; ++i) ASSERT_TRUE(profiles.Add(TString::Format("p%d", i)));
  EXPECT_FALSE(profiles.Add("one too many"));
  ASSERT_TRUE(profiles.SelectByName("p254"));
  ASSERT_TRUE(profiles.Save());
  EXPECT_EQ(uint8_t(files.files[kFile][10]), 255);
  TZRProfileManager again(&files);
  ASSERT_EQ(again.Load(), TZRProfileManager::ELoad::kLoaded);
  EXPECT_EQ(again.GetCount(), 255);
  EXPECT_STREQ(again.GetName(254).CStr(), "p254");
}

TEST(ProfileList, NamesAreCheckedWhenAddedOrRenamed) {
  TMemoryUserFiles files;
  TZRProfileManager profiles(&files);
  ASSERT_TRUE(profiles.Add("Ada"));
  struct Case {
    std::string name;
    bool accepted;
  } cases[] = {{"", false},
               {std::string(32, 'x'), false},
               {std::string(31, 'x'), true},
               {"two\nlines", false},
               {std::string("nul\0in", 6), true},  // a text ends at its zero: "nul"
               {"del\x7F", false},
               {"Ada", false},
               {"ada", true},
               {"\xC3\xA9lise", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TString name(c.name.data(), int(c.name.size()));
    EXPECT_EQ(profiles.RefuseName(name) == nullptr, c.accepted);
  }
  ASSERT_TRUE(profiles.SelectByName("Ada"));
  const int writes = files.writes;
  EXPECT_FALSE(profiles.Rename("Ada", "bad\tname"));
  EXPECT_STREQ(profiles.GetName(0).CStr(), "Ada");
  EXPECT_TRUE(profiles.Rename("Ada", "Eve"));
  EXPECT_STREQ(profiles.GetCurrent().GetName().CStr(), "Eve");
  // The first save writes the file; a refused rename and one of a name that no profile has leave
  // the file as it is, since its bytes would not change.
  EXPECT_FALSE(profiles.Rename("nobody", "Zed"));
  EXPECT_EQ(files.writes, writes + 2);
}

TEST(ProfileList, TheCurrentProfileFollowsDeletionsAndABlankSelectionStopsSaving) {
  TMemoryUserFiles files;
  TZRProfileManager profiles(&files);
  for (const char* n : {"A", "B", "C"}) ASSERT_TRUE(profiles.Add(n));
  ASSERT_TRUE(profiles.SelectByName("C"));
  profiles.GetCurrent().tutorialFlag = 0;
  profiles.Delete("A");
  EXPECT_EQ(profiles.GetCurrentIndex(), 1);
  EXPECT_STREQ(profiles.GetCurrent().GetName().CStr(), "C");
  EXPECT_EQ(profiles.GetCurrent().tutorialFlag, 0);
  // Deleting the current profile makes the one in its place, or the last, current.
  profiles.Delete("C");
  EXPECT_EQ(profiles.GetCurrentIndex(), 0);
  EXPECT_STREQ(profiles.GetCurrent().GetName().CStr(), "B");
  EXPECT_TRUE(profiles.IsSelected());
  // Deleting the last profile still writes the file, now with no profiles, and stores nothing more.
  profiles.Delete("B");
  EXPECT_EQ(files.files[kFile], kHeader + '\0');
  EXPECT_EQ(profiles.GetCurrentIndex(), -1);
  EXPECT_FALSE(profiles.IsSelected());

  ASSERT_TRUE(profiles.Add("D"));
  EXPECT_FALSE(profiles.SelectByName("d"));  // exact, case-sensitive
  EXPECT_FALSE(profiles.SelectByName(""));
  EXPECT_FALSE(profiles.IsSelected());
  profiles.GetCurrent().SetName("scribble");
  const int writes = files.writes;
  EXPECT_TRUE(profiles.Save());
  EXPECT_EQ(files.writes, writes);
  EXPECT_FALSE(profiles.SelectByName("nobody"));
  EXPECT_STREQ(profiles.GetCurrent().GetName().CStr(), "");  // the blank record again
}

TEST(ProfileFile, AFileThatCannotBeReadIsLoggedAndNeverWrittenInThatRun) {
  TMemoryUserFiles files;
  files.files[kFile] = FileOf({Record("Ann").Bytes(), Record("Bob").Bytes(), Record("Cid").Bytes()});
  files.refused[kFile] = "cannot be read (Permission denied)";
  TZRProfileManager profiles(&files);
  TDebugLogCapture log;
  EXPECT_EQ(profiles.Load(), TZRProfileManager::ELoad::kRefused);
  EXPECT_TRUE(log.Contains("user:profiles.dat: cannot be read (Permission denied); it is left as it is"));
  EXPECT_EQ(profiles.GetCount(), 0);
  EXPECT_TRUE(profiles.IsFileKept());
  EXPECT_EQ(profiles.LoadReport().problem, SUserFileReport::kRefused);
  // The chooser's Add, then every later save, autosaves included: none reaches the file.
  ASSERT_TRUE(profiles.Add("Dan"));
  ASSERT_TRUE(profiles.SelectByName("Dan"));
  log.Clear();
  EXPECT_FALSE(profiles.Save());
  EXPECT_FALSE(profiles.Save());
  profiles.Delete("Dan");
  EXPECT_EQ(files.writes, 0);
  EXPECT_EQ(files.setAside.size(), 0u);
  EXPECT_EQ(log.Lines().size(), 1u);
  EXPECT_TRUE(log.Contains("not written: the file found at start is kept as it was"));
  // A new start that can read the file finds all three.
  files.refused.clear();
  TZRProfileManager again(&files);
  ASSERT_EQ(again.Load(), TZRProfileManager::ELoad::kLoaded);
  EXPECT_EQ(again.GetCount(), 3);
}

TEST(ProfileFile, ADamagedFileThatCannotBeMovedAsideIsNeverOverwritten) {
  TMemoryUserFiles files;
  const std::string damaged = FileOf({Record("Ann").Bytes(), Record("Bob").Bytes(7)});
  files.files[kFile] = damaged;
  files.failSetAside = true;
  TZRProfileManager profiles(&files);
  TDebugLogCapture log;
  EXPECT_EQ(profiles.Load(), TZRProfileManager::ELoad::kSetAside);
  EXPECT_TRUE(log.Contains("could not be moved aside, so it is left as it is and not written in this run; "
                           "1 profile(s) recovered"));
  EXPECT_EQ(profiles.LoadReport().keptAs.Length(), 0);
  ASSERT_TRUE(profiles.SelectByName("Ann"));
  EXPECT_FALSE(profiles.Save());
  EXPECT_EQ(files.files[kFile], damaged);
  EXPECT_EQ(files.writes, 0);
}

TEST(ProfileFile, AFileLargerThanTheFormatHoldsIsKeptAsideWithTheProfilesItsStartHolds) {
  const std::string good = FileOf({Record("Ann").Bytes(), Record("Bob").Bytes()});
  TMemoryUserFiles files;
  files.files[kFile] = good + std::string(TZRProfileManager::kMaxFileSize, 'x');
  TZRProfileManager profiles(&files);
  TDebugLogCapture log;
  EXPECT_EQ(profiles.Load(), TZRProfileManager::ELoad::kSetAside);
  EXPECT_TRUE(log.Contains("is larger than the 4197821 bytes such a file can hold"));
  EXPECT_EQ(profiles.GetCount(), 2);
  EXPECT_EQ(files.setAside[kFile + ".bad"].size(), good.size() + TZRProfileManager::kMaxFileSize);
  EXPECT_EQ(files.files[kFile], good);
  // The largest file the format holds is read whole.
  TZRProfileManager full(&files);
  for (int i = 0; i < TZRProfileManager::kMaxProfiles; ++i) {
    ASSERT_TRUE(full.Add(TString::Format("%031d", i)));
    SProfile& p = *full.GetProfile(i);
    p.SetLevelName(TString(std::string(31, 'l').c_str()));
    const std::string block(SProfile::kProgressSize, char(i));
    ASSERT_TRUE(p.SetProgress(reinterpret_cast<const uint8_t*>(block.data()), int(block.size())));
  }
  EXPECT_EQ(full.Serialise().size(), TZRProfileManager::kMaxFileSize);
}

TEST(ProfileFile, ASaveWritesOnlyWhenTheFileWouldChange) {
  TMemoryUserFiles files;
  files.files[kFile] = FileOf({Record("Ann").Bytes(), Record("Bob", "level2", 1, 1, 0, "abc").Bytes()});
  TZRProfileManager profiles(&files);
  ASSERT_EQ(profiles.Load(), TZRProfileManager::ELoad::kLoaded);
  ASSERT_TRUE(profiles.SelectByName("Ann"));
  EXPECT_TRUE(profiles.Save());
  EXPECT_EQ(files.writes, 0);
  // Bytes the file does not carry (past a text's end, past the used progress) change nothing.
  profiles.GetProfile(1)->levelName[20] = 'z';
  profiles.GetProfile(1)->progress[100] = 9;
  EXPECT_TRUE(profiles.Save());
  EXPECT_EQ(files.writes, 0);
  struct Change {
    const char* what;
    std::function<void(TZRProfileManager&)> make;
  } changes[] = {
      {"progress of a profile that is not current", [](TZRProfileManager& m) { m.GetProfile(1)->progress[2] = 'X'; }},
      {"progress length", [](TZRProfileManager& m) { m.GetProfile(1)->progressLength = 2; }},
      {"a flag", [](TZRProfileManager& m) { m.GetCurrent().tutorialFlag = 0; }},
      {"the reserved integer", [](TZRProfileManager& m) { m.GetCurrent().reserved = 1u << 24; }},
      {"the level name", [](TZRProfileManager& m) { m.GetCurrent().SetLevelName("level3"); }},
      {"a rename", [](TZRProfileManager& m) { m.Rename("Bob", "Bea"); }},
      {"an added profile", [](TZRProfileManager& m) { m.Add("Cid"); }},
      {"a deleted profile", [](TZRProfileManager& m) { m.Delete("Cid"); }},
  };
  for (const Change& c : changes) {
    SCOPED_TRACE(c.what);
    const int writes = files.writes;
    c.make(profiles);
    EXPECT_TRUE(profiles.Save());
    EXPECT_EQ(files.writes, writes + 1);
    EXPECT_EQ(files.files[kFile], profiles.Serialise());
    EXPECT_TRUE(profiles.Save());
    EXPECT_EQ(files.writes, writes + 1);
  }
  // A write that failed is tried again by the next save.
  profiles.GetCurrent().cursorFlag = 0;
  files.failWrites = true;
  EXPECT_FALSE(profiles.Save());
  files.failWrites = false;
  const int writes = files.writes;
  EXPECT_TRUE(profiles.Save());
  EXPECT_EQ(files.writes, writes + 1);
  EXPECT_EQ(files.files[kFile], profiles.Serialise());
}

// Three profiles on disk, then a fourth that a failing save tries to add.
class ProfileDisk : public ::testing::Test {
 protected:
  void SetUp() override {
    TZRProfileManager profiles(&disk);
    for (const char* n : {"Ann", "Ben", "Cat"}) {
      ASSERT_TRUE(profiles.Add(n));
      ASSERT_TRUE(profiles.SelectByName(n));
      const std::string block(4000, n[0]);
      profiles.GetCurrent().SetProgress(reinterpret_cast<const uint8_t*>(block.data()), int(block.size()));
    }
    ASSERT_TRUE(profiles.Save());
    saved = ReadDisk(folder.File("profiles.dat"));
    ASSERT_FALSE(saved.empty());
  }
  void ExpectThePreviousFile() {
    EXPECT_EQ(ReadDisk(folder.File("profiles.dat")), saved);
    EXPECT_FALSE(std::filesystem::exists(plat::DurableFile::TemporaryPathFor(folder.File("profiles.dat"))));
    TZRProfileManager again(&disk);
    ASSERT_EQ(again.Load(), TZRProfileManager::ELoad::kLoaded);
    ASSERT_EQ(again.GetCount(), 3);
    EXPECT_STREQ(again.GetName(2).CStr(), "Cat");
    EXPECT_EQ(again.GetProfile(1)->progress[3999], 'B');
  }

  TUserFolder folder;
  TZRDiskUserFiles disk;
  std::string saved;
};

TEST_F(ProfileDisk, ASaveFailingAtAnyStepLeavesThePreviousFileWithEveryProfile) {
  // Begin, the header and four profiles, commit.
  const int steps = 1 + 5 + 1;
  for (int failAt = 0; failAt < steps; ++failAt) {
    SCOPED_TRACE(failAt);
    int step = 0;
    plat::DurableFile::SetFaultHook([&](plat::DurableFile::Step, const std::string&) {
      return step++ == failAt ? ENOSPC : 0;
    });
    TZRProfileManager profiles(&disk);
    ASSERT_EQ(profiles.Load(), TZRProfileManager::ELoad::kLoaded);
    ASSERT_TRUE(profiles.Add("Dan"));
    ASSERT_TRUE(profiles.SelectByName("Dan"));
    TDebugLogCapture log;
    EXPECT_FALSE(profiles.Save());
    EXPECT_TRUE(log.Contains("could not be written (No space left on device); the previous file is kept"));
    plat::DurableFile::SetFaultHook(nullptr);
    ExpectThePreviousFile();
  }
}

// A full disk while playing: the failure is logged once and told to the player once, every save
// tries again, and the first that works is logged and told; what was played then is in the file.
TEST_F(ProfileDisk, AFullDiskIsToldOnceAndSavingThatWorksAgainIsToldToo) {
  TZRPlayerNotices& notices = TZRPlayerNotices::Get();
  notices.Reset();
  notices.SetText([](const char* label, const TString& p1, const TString& p2) {
    return TString::Format("%s[%s|%s]", label, p1.CStr(), p2.CStr());
  });
  TZRProfileManager profiles(&disk);
  ASSERT_EQ(profiles.Load(), TZRProfileManager::ELoad::kLoaded);
  ASSERT_TRUE(profiles.SelectByName("Ben"));
  bool full = true;
  plat::DurableFile::SetFaultHook([&](plat::DurableFile::Step step, const std::string&) {
    return full && step == plat::DurableFile::Step::Write ? ENOSPC : 0;
  });
  TDebugLogCapture log;
  for (int save = 0; save < 5; ++save) {
    profiles.GetCurrent().progress[0] = uint8_t(save);
    EXPECT_FALSE(profiles.Save());
  }
  EXPECT_EQ(log.Lines().size(), 1u);
  const std::string where = folder.File("profiles.dat").string();
  EXPECT_STREQ(notices.Take().CStr(), ("save_notice_failed[" + where + "|No space left on device]").c_str());
  EXPECT_FALSE(notices.HasWaiting());
  EXPECT_EQ(ReadDisk(folder.File("profiles.dat")), saved);
  full = false;
  EXPECT_TRUE(profiles.Save());
  EXPECT_TRUE(log.Contains("written again, after 5 save(s) that could not write it"));
  EXPECT_STREQ(notices.Take().CStr(), "save_notice_works[|]");
  EXPECT_FALSE(notices.HasWaiting());
  TZRProfileManager again(&disk);
  ASSERT_EQ(again.Load(), TZRProfileManager::ELoad::kLoaded);
  EXPECT_EQ(again.GetProfile(1)->progress[0], 4);
  plat::DurableFile::SetFaultHook(nullptr);
  notices.SetText(nullptr);
  notices.Reset();
}

// What sits at this writer's temporary name (a link planted there, a leftover) is never written
// through: the link's target keeps its bytes and the profiles file is a file of its own.
TEST_F(ProfileDisk, ALinkAtTheTemporaryNameIsNeverWrittenThrough) {
  const std::filesystem::path victim = folder.File("victim.txt");
  std::ofstream(victim, std::ios::binary) << "precious";
  const std::string temporary = plat::DurableFile::TemporaryPathFor(folder.File("profiles.dat"));
  std::filesystem::create_symlink(victim, temporary);
  TZRProfileManager profiles(&disk);
  ASSERT_EQ(profiles.Load(), TZRProfileManager::ELoad::kLoaded);
  ASSERT_TRUE(profiles.Add("Dan"));
  ASSERT_TRUE(profiles.SelectByName("Dan"));
  ASSERT_TRUE(profiles.Save());
  EXPECT_EQ(ReadDisk(victim), "precious");
  EXPECT_EQ(std::filesystem::symlink_status(folder.File("profiles.dat")).type(), std::filesystem::file_type::regular);
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(temporary)));
  TZRProfileManager again(&disk);
  ASSERT_EQ(again.Load(), TZRProfileManager::ELoad::kLoaded);
  EXPECT_EQ(again.GetCount(), 4);
}

// Two processes on one folder, as two copies started with --multiple: each adds a player and
// saves, and neither erases the other's; the one that only read a profile does not reset the
// progress the other saved into it.
TEST_F(ProfileDisk, TwoProcessesOnOneFolderKeepEachOthersProfilesAndProgress) {
  TZRProfileManager parent(&disk);
  ASSERT_EQ(parent.Load(), TZRProfileManager::ELoad::kLoaded);
  ASSERT_TRUE(parent.SelectByName("Ann"));
  EXPECT_NE(plat::DurableFile::TemporaryPathFor("x"), "x.tmp");
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    TZRProfileManager other(&disk);
    if (other.Load() != TZRProfileManager::ELoad::kLoaded || !other.Add("Kid") || !other.SelectByName("Kid")) _exit(2);
    const std::string block(100, 'k');
    other.GetProfile(other.FindIndex("Cat"))->SetProgress(reinterpret_cast<const uint8_t*>(block.data()), 100);
    _exit(other.Save() ? 0 : 3);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  TDebugLogCapture log;
  ASSERT_TRUE(parent.Add("Par"));
  ASSERT_TRUE(parent.Save());
  EXPECT_TRUE(log.Contains("changed by another process since this copy read or wrote it; merged by profile name: "
                           "1 taken from it, 1 added, 0 removed"));
  TZRProfileManager after(&disk);
  ASSERT_EQ(after.Load(), TZRProfileManager::ELoad::kLoaded);
  std::vector<std::string> names;
  for (int i = 0; i < after.GetCount(); ++i) names.push_back(after.GetName(i).CStr());
  EXPECT_EQ(names, (std::vector<std::string>{"Ann", "Ben", "Cat", "Par", "Kid"}));
  EXPECT_EQ(after.GetProfile(2)->progressLength, 100);
  EXPECT_FALSE(std::filesystem::exists(folder.File("profiles.dat.changed")));
}

TEST_F(ProfileDisk, AProcessKilledInMidSaveLeavesEveryProfile) {
  for (int round = 0; round < 12; ++round) {
    SCOPED_TRACE(round);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      TZRProfileManager profiles(&disk);
      if (profiles.Load() != TZRProfileManager::ELoad::kLoaded) _exit(2);
      for (uint8_t fill = 0;; ++fill) {
        for (int i = 0; i < 3; ++i) {
          std::string block(SProfile::kProgressSize, char(fill));
          profiles.GetProfile(i)->SetProgress(reinterpret_cast<const uint8_t*>(block.data()), int(block.size()) - fill);
        }
        profiles.SelectByName("Ann");
        if (!profiles.Save()) _exit(3);
      }
    }
    std::this_thread::sleep_for(std::chrono::microseconds(500 + 1700 * round));
    kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the saving child stopped by itself: " << WEXITSTATUS(status);
    TZRProfileManager again(&disk);
    ASSERT_EQ(again.Load(), TZRProfileManager::ELoad::kLoaded);
    ASSERT_EQ(again.GetCount(), 3);
    EXPECT_STREQ(again.GetName(0).CStr(), "Ann");
    EXPECT_STREQ(again.GetName(2).CStr(), "Cat");
  }
}

TEST_F(ProfileDisk, DamagedFilesAreMovedAsideNeverOverwritten) {
  std::ofstream(folder.File("profiles.dat"), std::ios::binary) << "09.000.012 and more";
  TZRProfileManager profiles(&disk);
  EXPECT_EQ(profiles.Load(), TZRProfileManager::ELoad::kSetAside);
  EXPECT_EQ(ReadDisk(folder.File("profiles.dat.bad")), "09.000.012 and more");
  EXPECT_FALSE(std::filesystem::exists(folder.File("profiles.dat")));
  std::ofstream(folder.File("profiles.dat"), std::ios::binary) << "second";
  EXPECT_EQ(profiles.Load(), TZRProfileManager::ELoad::kSetAside);
  EXPECT_EQ(ReadDisk(folder.File("profiles.dat.bad")), "09.000.012 and more");
  EXPECT_EQ(ReadDisk(folder.File("profiles.dat.bad2")), "second");
  EXPECT_EQ(profiles.Load(), TZRProfileManager::ELoad::kNoFile);
}

// The file changed by another writer since this copy read it: merged by profile name where one
// side alone changed a profile; where both did, this copy's wins and the other file is kept aside,
// logged and told once.
TEST(ProfileFileShared, ChangesOfAnotherWriterAreMergedOrKeptAside) {
  TZRPlayerNotices& notices = TZRPlayerNotices::Get();
  notices.Reset();
  notices.SetText([](const char* label, const TString& p1, const TString&) {
    return TString::Format("%s[%s]", label, p1.CStr());
  });
  TMemoryUserFiles files;
  files.files[kFile] = FileOf({Record("Ann").Bytes(), Record("Old").Bytes(), Record("Pat").Bytes()});
  TZRProfileManager mine(&files), theirs(&files);
  ASSERT_EQ(mine.Load(), TZRProfileManager::ELoad::kLoaded);
  ASSERT_EQ(theirs.Load(), TZRProfileManager::ELoad::kLoaded);
  ASSERT_TRUE(mine.SelectByName("Ann"));
  ASSERT_TRUE(theirs.SelectByName("Pat"));
  // There: a new player, "Old" deleted, progress in "Pat". Here: "Ann" changed.
  ASSERT_TRUE(theirs.Add("New"));
  theirs.GetCurrent().SetLevelName("level2");
  theirs.Delete("Old");
  mine.GetCurrent().tutorialFlag = 0;
  TDebugLogCapture log;
  ASSERT_TRUE(mine.Save());
  EXPECT_TRUE(log.Contains("merged by profile name: 1 taken from it, 1 added, 1 removed"))
      << ::testing::PrintToString(log.Lines());
  TZRProfileManager now(&files);
  ASSERT_EQ(now.Load(), TZRProfileManager::ELoad::kLoaded);
  ASSERT_EQ(now.GetCount(), 3);
  EXPECT_STREQ(now.GetName(0).CStr(), "Ann");
  EXPECT_EQ(now.GetProfile(0)->tutorialFlag, 0);
  EXPECT_STREQ(now.GetProfile(now.FindIndex("Pat"))->GetLevelName().CStr(), "level2");
  EXPECT_GE(now.FindIndex("New"), 0);
  EXPECT_TRUE(files.setAside.empty());
  EXPECT_FALSE(notices.HasWaiting());

  // Both change "Ann": this copy's is written, the other's file kept first; a second such clash
  // replaces that copy and tells nobody again.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    ASSERT_EQ(theirs.Load(), TZRProfileManager::ELoad::kLoaded);
    ASSERT_TRUE(theirs.SelectByName("Ann"));
    theirs.GetCurrent().SetLevelName(round == 0 ? "level3" : "level4");
    ASSERT_TRUE(theirs.Save());
    const std::string other = files.files[kFile];
    mine.GetCurrent().cursorFlag = uint8_t(round);
    log.Clear();
    ASSERT_TRUE(mine.Save());
    EXPECT_TRUE(log.Contains("profile(s) \"Ann\" changed here and there; this copy's are kept; that file is kept as "
                             "user:profiles.dat.changed")) << ::testing::PrintToString(log.Lines());
    EXPECT_EQ(files.files[kFile + ".changed"], other);
    EXPECT_EQ(files.files[kFile], mine.Serialise());
    if (round == 0) {
      EXPECT_STREQ(notices.Take().CStr(), "profiles_changed_elsewhere[user:profiles.dat.changed]");
    }
    EXPECT_FALSE(notices.HasWaiting());
  }
  EXPECT_EQ(files.files.count(kFile + ".changed2"), 0u);
  // What cannot be read now is not replaced.
  files.files[kFile] += "x";
  files.refused[kFile] = "cannot be read (Permission denied)";
  mine.GetCurrent().cursorFlag = 1;
  EXPECT_FALSE(mine.Save());
  EXPECT_EQ(files.refused.count(kFile), 1u);
  notices.SetText(nullptr);
  notices.Reset();
}

TEST(ProfileDiskKinds, WhatIsNoRegularFileIsRefusedAtOnceAndNeverReplaced) {
  TUserFolder folder;
  const std::filesystem::path path = folder.File("profiles.dat");
  struct Kind {
    const char* what;
    std::function<void()> make;
    const char* logged;
  } kinds[] = {
      {"a folder", [&] { std::filesystem::create_directory(path); }, "is a folder, not a file"},
      {"a named pipe without a writer", [&] { ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); }, "is a named pipe, not a file"},
      {"a link to /dev/zero", [&] { std::filesystem::create_symlink("/dev/zero", path); }, "is a device, not a file"},
      {"a link to nothing", [&] { std::filesystem::create_symlink(folder.File("gone"), path); }, "is a link to nothing"},
  };
  for (const Kind& kind : kinds) {
    SCOPED_TRACE(kind.what);
    std::filesystem::remove_all(path);
    kind.make();
    const auto type = std::filesystem::symlink_status(path).type();
    TZRDiskUserFiles disk;
    TZRProfileManager profiles(&disk);
    TDebugLogCapture log;
    EXPECT_EQ(profiles.Load(), TZRProfileManager::ELoad::kRefused);
    EXPECT_TRUE(log.Contains(kind.logged)) << (log.Lines().empty() ? "" : log.Lines()[0]);
    EXPECT_STREQ(profiles.LoadReport().where.CStr(), path.c_str());
    ASSERT_TRUE(profiles.Add("Ann"));
    ASSERT_TRUE(profiles.SelectByName("Ann"));
    EXPECT_FALSE(profiles.Save());
    EXPECT_EQ(std::filesystem::symlink_status(path).type(), type);
    EXPECT_FALSE(std::filesystem::exists(plat::DurableFile::TemporaryPathFor(path)));
    EXPECT_FALSE(std::filesystem::exists(folder.File("profiles.dat.bad")));
  }
}

}  // namespace
