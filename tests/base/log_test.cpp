// Tests of the log file (format, wrap-around, threads, capture) and of the machine identifier.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "core/base/computerid.h"
#include "core/base/debuglog.h"
#include "files_testutil.h"

namespace {

using filestest::ReadFile;
using filestest::TempFolder;
using filestest::WriteFile;

const char kBanner[] = "\n\n\n\n ****************** LOG WRAP AROUND ******************\n\n\n\n";

time_t FixedTime() { return 1700000000; }

std::string Stamp() {
  time_t t = FixedTime();
  char text[64];
  ctime_r(&t, text);
  text[strlen(text) - 1] = 0;
  return text;
}

class LogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    DebugLogSetClock(FixedTime);
    DebugLogSetTarget(folder_.Path().c_str());
  }
  void TearDown() override {
    DebugLogSetTarget(nullptr);
    DebugLogSetClock(nullptr);
  }
  std::string LogText() const { return ReadFile(folder_ / "logfile.txt"); }

  TempFolder folder_;
};

TEST_F(LogTest, EachMessageIsOneStampedLine) {
  DebugLog("Failed to open flat file %s", "data.tsp");
  DebugLog("%d%%", 50);
  EXPECT_EQ(LogText(), Stamp() + ": Failed to open flat file data.tsp\n" + Stamp() + ": 50%\n");
  EXPECT_EQ(Stamp().size(), 24u);
  EXPECT_STREQ(DebugLogGetPath().CStr(), (folder_ / "logfile.txt").c_str());
}

TEST_F(LogTest, SettingTheFolderKeepsThePreviousLogBesideANewOneAndCreatesAMissingFolder) {
  DebugLog("old run");
  DebugLogSetTarget(folder_.Path().c_str());
  EXPECT_FALSE(plat::Exists(folder_ / "logfile.txt"));
  EXPECT_EQ(ReadFile(folder_ / "logfile.old.txt"), Stamp() + ": old run\n");
  DebugLog("new run");
  EXPECT_EQ(LogText(), Stamp() + ": new run\n");
  // Only the run just before is kept.
  DebugLogSetTarget(folder_.Path().c_str());
  DebugLog("third run");
  EXPECT_EQ(ReadFile(folder_ / "logfile.old.txt"), Stamp() + ": new run\n");
  EXPECT_EQ(LogText(), Stamp() + ": third run\n");

  std::string fresh = folder_ / "fresh";
  DebugLogSetTarget(fresh.c_str());
  DebugLog("x");
  EXPECT_TRUE(plat::IsRegularFile(fresh + "/logfile.txt"));
}

TEST_F(LogTest, MemoryLimitTextAndNullOrEmptyTarget) {
  DebugLogSetTarget("__MEMORYMAX__=100000000");
  EXPECT_STREQ(DebugLogGetPath().CStr(), (folder_ / "logfile.txt").c_str());
  DebugLogSetTarget(nullptr);
  EXPECT_STREQ(DebugLogGetPath().CStr(), "");
  // An empty folder (a hosted run has none) is no folder: the log must not land at the root.
  DebugLogSetTarget(folder_.Path().c_str());
  DebugLogSetTarget("");
  EXPECT_STREQ(DebugLogGetPath().CStr(), "");
  TDebugLogCapture capture;
  DebugLog("while off");
  EXPECT_FALSE(plat::Exists(folder_ / "logfile.txt"));
  EXPECT_EQ(capture.Lines(), std::vector<std::string>{"while off"});
}

TEST_F(LogTest, WrapMovesBackTo51200AndWritesTheBannerOnce) {
  const std::string line = Stamp() + ": " + std::string(973, 'x') + "\n";  // 1000 bytes
  for (int i = 0; i < 103; ++i) DebugLog("%s", std::string(973, 'x').c_str());
  // 103 lines: the last one started at 102000 (not past 102400) and ended at 103000.
  EXPECT_EQ(DebugLogGetWritePosition(), 103000u);
  DebugLog("after wrap");
  const std::string wrapped = Stamp() + ": after wrap\n";
  std::string text = LogText();
  ASSERT_EQ(text.size(), 103000u);  // the file never shrinks
  EXPECT_EQ(text.compare(51200, strlen(kBanner), kBanner), 0);
  EXPECT_EQ(text.compare(51200 + strlen(kBanner), wrapped.size(), wrapped), 0);
  EXPECT_EQ(DebugLogGetWritePosition(), 51200 + strlen(kBanner) + wrapped.size());
  // The start of the run is never overwritten.
  EXPECT_EQ(text.compare(0, line.size(), line), 0);

  DebugLog("next");
  text = LogText();
  size_t first = text.find(kBanner);
  EXPECT_EQ(first, 51200u);
  EXPECT_EQ(text.find(kBanner, first + 1), std::string::npos);
}

TEST_F(LogTest, WrapThresholdIsPast102400) {
  struct Case {
    uint32_t position;
    size_t lineAt;
  };
  const std::string message = Stamp() + ": edge\n";
  for (const Case& c : {Case{102400, 102400}, Case{102401, 51200 + strlen(kBanner)}}) {
    DebugLogSetTarget(folder_.Path().c_str());
    DebugLog("%s", std::string(200000, '.').c_str());  // a long line gives room
    DebugLogSetWritePosition(c.position);
    DebugLog("edge");
    EXPECT_EQ(LogText().compare(c.lineAt, message.size(), message), 0) << c.position;
    EXPECT_EQ(DebugLogGetWritePosition(), c.lineAt + message.size());
  }
}

// A disk that takes nothing more (here a file-size limit, which any user can set): the lines that
// do not reach the file go to standard error, the first saying why; the file gets no gap of zero
// bytes for them, and once it takes lines again it says how many went elsewhere.
TEST_F(LogTest, LinesThatDoNotReachTheDiskLeaveNoGapAndAreSaidElsewhere) {
  for (const rlim_t limit : {rlim_t(0), rlim_t(100)}) {
    SCOPED_TRACE(limit);
    DebugLogSetTarget(folder_.Path().c_str());
    const std::string line = Stamp() + ": " + std::string(40, 'a') + "\n";
    int pipe_[2];
    ASSERT_EQ(pipe(pipe_), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      dup2(pipe_[1], 2);
      signal(SIGXFSZ, SIG_IGN);
      struct rlimit small = {limit, RLIM_INFINITY};
      setrlimit(RLIMIT_FSIZE, &small);
      for (int i = 0; i < 3; ++i) DebugLog("%s", std::string(40, 'a').c_str());
      struct rlimit open = {RLIM_INFINITY, RLIM_INFINITY};
      setrlimit(RLIMIT_FSIZE, &open);
      DebugLog("room again");
      _exit(0);
    }
    close(pipe_[1]);
    std::string said;
    char buffer[512];
    for (ssize_t n; (n = read(pipe_[0], buffer, sizeof buffer)) > 0;) said.append(buffer, size_t(n));
    close(pipe_[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // Whole lines that fitted under the limit; the part of the next one that did is written over.
    const int kept = limit == 0 ? 0 : 1;
    const std::string text = LogText();
    EXPECT_EQ(text.find('\0'), std::string::npos);
    std::string expected;
    for (int i = 0; i < kept; ++i) expected += line;
    expected += Stamp() + ": (" + std::to_string(3 - kept) +
                " line(s) of the log could not be written here and went to standard error)\n" + Stamp() +
                ": room again\n";
    EXPECT_EQ(text, expected);
    EXPECT_NE(said.find("cannot be written (File too large); its lines go to standard error until it can be"),
              std::string::npos)
        << said;
    EXPECT_NE(said.find(line), std::string::npos) << said;
  }
}

TEST_F(LogTest, LinesFromManyThreadsStayWhole) {
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([t] {
      for (int i = 0; i < 50; ++i) DebugLog("thread %d line %d", t, i);
    });
  for (std::thread& thread : threads) thread.join();
  std::string text = LogText();
  int lines = 0;
  for (size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1) {
    std::string one = text.substr(at, end - at);
    const std::string prefix = Stamp() + ": thread ";
    EXPECT_EQ(one.compare(0, prefix.size(), prefix), 0) << one;
    ++lines;
  }
  EXPECT_EQ(lines, 200);
}

TEST_F(LogTest, NestedCapturesCollectIntoTheNewest) {
  TDebugLogCapture outer;
  {
    TDebugLogCapture inner;
    DebugLog("inner %d", 1);
    EXPECT_TRUE(inner.Contains("inner 1"));
  }
  DebugLog("outer");
  EXPECT_EQ(outer.Lines(), std::vector<std::string>{"outer"});
}

TEST(ComputerId, AllZeroAddressGivesTheBaseCharacters) {
  const uint8_t zero[8] = {};
  EXPECT_STREQ(ComputerIdFromAddress(zero).CStr(), "A0A1A2A3A4A5A6A7");
}

TEST(ComputerId, BytesSixAndSevenRepeatBytesThreeAndFour) {
  // The two bytes after the address are replaced, so what the caller left there does not count.
  const uint8_t a[8] = {0x00, 0x1b, 0x21, 0xff, 0x80, 0x07, 0x00, 0x00};
  const uint8_t b[8] = {0x00, 0x1b, 0x21, 0xff, 0x80, 0x07, 0x55, 0xaa};
  TString id = ComputerIdFromAddress(a);
  EXPECT_EQ(id, ComputerIdFromAddress(b));
  // bytes 00 1b 21 ff 80 07 ff 80: x = 1b 3a de 7f 87 f8 7f 80.
  EXPECT_STREQ(id.CStr(), "\\0[2_8`6H8Y<`9A;");
}

TEST(ComputerId, MachineIdentifierIsSixteenPrintableCharacters) {
  TString id = ComputeComputerId();
  ASSERT_EQ(id.Length(), 16);
  for (int i = 0; i < 16; ++i) EXPECT_TRUE(id.CharAt(i) >= 0x20 && id.CharAt(i) < 0x7f);
}

}  // namespace
