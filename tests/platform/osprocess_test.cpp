// The single-instance lock across processes, programs started without a shell, and web links.
#include "platform/os/osprocess.h"

#include "platform/os/ospath.h"
#include "tempfolder.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

namespace {

// Runs Acquire in a child process; its LockResult as a number, or -1.
int AcquireInChild(const std::string& name, const std::string& folder) {
  const pid_t pid = fork();
  if (pid == 0) {
    plat::InstanceLock lock;
    _exit(static_cast<int>(lock.Acquire(name, folder)));
  }
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
    return -1;
  return WEXITSTATUS(status);
}

TEST(PlatInstanceLock, SecondHolderFailsHereAndInAnotherProcess) {
  TempFolder tmp;
  const std::string name = plat::InstanceLockName("/opt/Games/Velmora/velmora");
  EXPECT_EQ(name, "optgamesvelmoravelmora_MUTEX");
  {
    plat::InstanceLock first;
    ASSERT_EQ(first.Acquire(name, tmp.Path()), plat::LockResult::Acquired);
    EXPECT_TRUE(first.Held());
    EXPECT_EQ(first.Path(), tmp / "optgamesvelmoravelmora_MUTEX.lock");
    EXPECT_EQ(AcquireInChild(name, tmp.Path()), static_cast<int>(plat::LockResult::HeldElsewhere));
    plat::InstanceLock second;
    EXPECT_EQ(second.Acquire(name, tmp.Path()), plat::LockResult::HeldElsewhere);
    EXPECT_FALSE(second.Held());
    // Another installation has another name and is not blocked.
    plat::InstanceLock other;
    EXPECT_EQ(other.Acquire(plat::InstanceLockName("/home/me/velmora2/velmora"), tmp.Path()), plat::LockResult::Acquired);
  } // released by destruction
  EXPECT_EQ(AcquireInChild(name, tmp.Path()), static_cast<int>(plat::LockResult::Acquired));
  plat::InstanceLock again;
  EXPECT_EQ(again.Acquire(name, tmp.Path()), plat::LockResult::Acquired);
  again.Release();
  EXPECT_FALSE(again.Held());
  EXPECT_EQ(again.Acquire("", tmp.Path()), plat::LockResult::Failed);
  EXPECT_EQ(again.Acquire(name, tmp / "missing"), plat::LockResult::Failed);
}

TEST(PlatInstanceLock, LockFileNamesStayOneFileName) {
  TempFolder tmp;
  const std::string longA(400, 'a');
  const std::string longB = longA + "b";
  const std::string pa = plat::LockFilePath(longA, tmp.Path());
  const std::string pb = plat::LockFilePath(longB, tmp.Path());
  EXPECT_NE(pa, pb);
  EXPECT_LE(plat::FileNamePart(pa).size(), 255u);
  EXPECT_EQ(plat::FolderPart(pa), tmp.Path() + "/");
  EXPECT_EQ(plat::LockFilePath("a/b", tmp.Path()), tmp / "a_b.lock"); // never a path into another folder
  plat::InstanceLock lock;
  EXPECT_EQ(lock.Acquire(longA, tmp.Path()), plat::LockResult::Acquired);
  {
    ScopedEnv runtime("XDG_RUNTIME_DIR", tmp.Path().c_str());
    EXPECT_EQ(plat::LockFolder(), tmp.Path());
    EXPECT_EQ(plat::LockFilePath("x"), tmp / "x.lock");
  }
  ScopedEnv noRuntime("XDG_RUNTIME_DIR", nullptr);
  EXPECT_EQ(plat::LockFolder(), "/tmp");
  EXPECT_EQ(plat::LockFilePath("x"), "/tmp/x." + std::to_string(getuid()) + ".lock");
}

std::vector<std::string> ReadArgs(const TempFolder& tmp) {
  const std::string bytes = tmp.Read("args");
  std::vector<std::string> args;
  size_t start = 0;
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\0') {
      args.push_back(bytes.substr(start, i - start));
      start = i + 1;
    }
  }
  return args;
}

TEST(PlatProgram, ArgumentsArriveLiterally) {
  TempFolder tmp;
  ScopedEnv out("MG_ARGDUMP_OUT", (tmp / "args").c_str());
  const std::string marker = tmp / "marker";
  const std::vector<std::string> args = {
      "two words",        "$(touch " + marker + ")", "`touch " + marker + "`", "; touch " + marker,
      "| cat",            "'single' \"double\"",      "*",                      "",
      "back\\slash",      "-flag",                    "caf\xc3\xa9",           "a\nb",
  };
  const pid_t pid = plat::StartProgram(MG_ARGDUMP, args);
  ASSERT_GT(pid, 0);
  EXPECT_EQ(plat::WaitProgram(pid), 3);
  EXPECT_EQ(ReadArgs(tmp), args);
  EXPECT_FALSE(plat::Exists(marker)); // nothing was run by a shell
}

TEST(PlatProgram, RefusedAndMissingPrograms) {
  EXPECT_EQ(plat::StartProgram("", {}), -1);
  EXPECT_EQ(plat::StartProgram("/nonexistent/program", {"x"}), -1);
  EXPECT_EQ(plat::StartProgram("mg-no-such-program-on-path", {}), -1);
  EXPECT_EQ(plat::StartProgram(MG_ARGDUMP, {std::string("cut\0short", 9)}), -1);
  EXPECT_EQ(plat::WaitProgram(-1), -1);
  EXPECT_FALSE(plat::StartProgramDetached("/nonexistent/program", {}));
}

TEST(PlatProgram, OnlyWebAddressesAreOpened) {
  const std::pair<const char*, bool> cases[] = {
      {"http://example.com/", true},
      {"HTTPS://example.com/a?b=1&c=$(id)", true}, // passed on as one argument, never interpreted
      {"mailto:someone@example.com", true},
      {"https://", false},
      {"", false},
      {"-e touch /tmp/x", false},
      {"file:///etc/passwd", false},
      {"/usr/bin/xterm", false},
      {"javascript:alert(1)", false},
      {"https://example.com/\nsecond", false},
  };
  for (const auto& [url, ok] : cases)
    EXPECT_EQ(plat::IsOpenableUrl(url), ok) << url;
  EXPECT_FALSE(plat::OpenUrl("file:///etc/passwd", MG_ARGDUMP));
  EXPECT_FALSE(plat::OpenUrl("https://example.com/", "/nonexistent/opener"));
}

} // namespace
