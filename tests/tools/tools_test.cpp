// The tools' command lines: help and version, usage errors (status 2), and runtime failures that
// name their reason (status 1) instead of succeeding with an empty result.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

const char* const kSansFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

struct Result {
  int status = -1;  // the exit status, or -1 when the tool did not exit normally
  std::string out, err;
};

std::string ReadFile(const std::string& path)
{
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void WriteFile(const std::string& path, const std::string& bytes)
{
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

class ToolsTest : public ::testing::Test {
 protected:
  void SetUp() override
  {
    char pattern[] = "/tmp/mg_tools_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = pattern;
  }
  void TearDown() override { std::system(("rm -rf '" + dir + "'").c_str()); }

  // Runs the tool in the scratch folder with standard output and error captured.
  Result Run(const char* tool, const std::vector<std::string>& args)
  {
    const std::string out = dir + "/.stdout", err = dir + "/.stderr";
    const pid_t child = fork();
    if (child == 0) {
      if (chdir(dir.c_str()) != 0 || !freopen(out.c_str(), "w", stdout) || !freopen(err.c_str(), "w", stderr))
        _exit(127);
      std::vector<char*> argv{const_cast<char*>(tool)};
      for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      execv(tool, argv.data());
      _exit(127);
    }
    Result r;
    int status = 0;
    if (child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status))
      r.status = WEXITSTATUS(status);
    r.out = ReadFile(out);
    r.err = ReadFile(err);
    return r;
  }

  std::string Path(const std::string& name) const { return dir + "/" + name; }
  bool Exists(const std::string& name) const
  {
    struct stat info;
    return stat(Path(name).c_str(), &info) == 0;
  }

  std::string dir;
};

#define EXPECT_CONTAINS(text, part) EXPECT_NE(std::string(text).find(part), std::string::npos) << (text)

TEST_F(ToolsTest, HelpAndVersionGoToStandardOutput)
{
  for (const char* tool : {MG_LUA_TOOL, MG_LUAC_TOOL, MG_FONT_TOOL}) {
    SCOPED_TRACE(tool);
    Result help = Run(tool, {"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_CONTAINS(help.out, "usage: mg-");
    EXPECT_EQ(help.err, "");
    Result version = Run(tool, {"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_CONTAINS(version.out, std::string(" ") + MG_VERSION + "\n");
  }
}

TEST_F(ToolsTest, UsageErrorsExitWithTwo)
{
  WriteFile(Path("ok.lua"), "return 1\n");
  struct Case {
    const char* tool;
    std::vector<std::string> args;
    const char* message;
  };
  const std::vector<Case> cases = {
      {MG_LUA_TOOL, {}, "usage:"},
      {MG_LUA_TOOL, {"-x"}, "unknown option -x"},
      {MG_LUA_TOOL, {"-e"}, "-e needs an argument"},
      {MG_LUAC_TOOL, {}, "no input file"},
      {MG_LUAC_TOOL, {"ok.lua", "ok.lua"}, "exactly one input file"},
      {MG_LUAC_TOOL, {"-q", "ok.lua"}, "unknown option -q"},
      {MG_LUAC_TOOL, {"ok.lua", "-o"}, "exactly one input file"},
      {MG_LUAC_TOOL, {"-o"}, "-o needs an argument"},
      {MG_LUAC_TOOL, {"-c", "1x", "ok.lua"}, "not a C++ identifier"},
      {MG_FONT_TOOL, {}, "an input and an output file"},
      {MG_FONT_TOOL, {kSansFont}, "an input and an output file"},
      {MG_FONT_TOOL, {kSansFont, "a.mvec", "b.mvec"}, "one input and one output"},
      {MG_FONT_TOOL, {"--bold", kSansFont, "a.mvec"}, "unknown option --bold"},
      {MG_FONT_TOOL, {kSansFont, "a.mvec", "--ranges"}, "--ranges needs a value"},
      {MG_FONT_TOOL, {"--em", "0", kSansFont, "a.mvec"}, "bad --em"},
      {MG_FONT_TOOL, {"--em", "241", kSansFont, "a.mvec"}, "bad --em"},
      {MG_FONT_TOOL, {"--em", "12x", kSansFont, "a.mvec"}, "bad --em"},
  };
  for (const Case& c : cases) {
    std::string line = c.tool;
    for (const std::string& a : c.args)
      line += " " + a;
    SCOPED_TRACE(line);
    Result r = Run(c.tool, c.args);
    EXPECT_EQ(r.status, 2);
    EXPECT_CONTAINS(r.err, c.message);
    EXPECT_EQ(r.out, "");
  }
  EXPECT_FALSE(Exists("a.mvec"));
  EXPECT_FALSE(Exists("luac.out"));
}

TEST_F(ToolsTest, FontRangesMustBeHexCodesAndOrderedRanges)
{
  for (const char* ranges : {"zz", "20-zz", "20-", "-41", "41-20", "41,", ",41", "", "41,,42", "0x41", " 41",
                             "41 ", "110000", "10FFFF-110000", "123456789"}) {
    SCOPED_TRACE(ranges);
    Result r = Run(MG_FONT_TOOL, {"--ranges", ranges, kSansFont, "a.mvec"});
    EXPECT_EQ(r.status, 2);
    EXPECT_CONTAINS(r.err, "bad --ranges value");
  }
  EXPECT_FALSE(Exists("a.mvec"));
  Result good = Run(MG_FONT_TOOL, {"--ranges", "41-43,61", kSansFont, "a.mvec"});
  EXPECT_EQ(good.status, 0) << good.err;
  EXPECT_CONTAINS(good.out, "4 glyphs");
  EXPECT_EQ(ReadFile(Path("a.mvec")).substr(0, 4), "MVC4");
}

TEST_F(ToolsTest, FontInputsThatAreNotFonts)
{
  mkdir(Path("folder").c_str(), 0755);
  WriteFile(Path("text.ttf"), "this is not a font at all\n");
  // The glyph table's offset moved past the end of the file: every glyph loads empty.
  std::string damaged = ReadFile(kSansFont);
  ASSERT_GT(damaged.size(), 12u);
  const int tables = (uint8_t(damaged[4]) << 8) | uint8_t(damaged[5]);
  bool patched = false;
  for (int i = 0; i < tables; ++i) {
    const size_t entry = 12 + 16 * size_t(i);
    if (damaged.compare(entry, 4, "glyf") != 0)
      continue;
    const uint32_t past = uint32_t(damaged.size() + 4096);
    for (int b = 0; b < 4; ++b)
      damaged[entry + 8 + b] = char(past >> (24 - 8 * b));
    patched = true;
  }
  ASSERT_TRUE(patched);
  WriteFile(Path("damaged.ttf"), damaged);

  struct Case {
    std::string input;
    std::vector<std::string> extra;
    const char* message;
  };
  const std::vector<Case> cases = {
      {"missing.ttf", {}, "cannot open missing.ttf: No such file or directory"},
      {"folder", {}, "cannot read folder: Is a directory"},
      {"text.ttf", {}, "text.ttf is not a font"},
      {"damaged.ttf", {}, "no glyph in the ranges has an outline"},
      {kSansFont, {"--ranges", "20"}, "no glyph in the ranges has an outline"},  // only the space
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    std::vector<std::string> args = c.extra;
    args.push_back(c.input);
    args.push_back("out.mvec");
    Result r = Run(MG_FONT_TOOL, args);
    // exactly 1: a sanitised build turns a leak on the way out into another status
    EXPECT_EQ(r.status, 1);
    EXPECT_CONTAINS(r.err, c.message);
    EXPECT_FALSE(Exists("out.mvec"));
  }
}

TEST_F(ToolsTest, CompilerRefusesWhatIsNotARegularFile)
{
  mkdir(Path("folder").c_str(), 0755);
  Result folder = Run(MG_LUAC_TOOL, {"-o", "out.luac", "folder"});
  EXPECT_EQ(folder.status, 1);
  EXPECT_CONTAINS(folder.err, "cannot read folder: Is a directory");
  Result missing = Run(MG_LUAC_TOOL, {"-o", "out.luac", "missing.lua"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_CONTAINS(missing.err, "cannot open missing.lua: No such file or directory");
  Result device = Run(MG_LUAC_TOOL, {"-o", "out.luac", "/dev/null"});
  EXPECT_EQ(device.status, 1);
  EXPECT_CONTAINS(device.err, "not a regular file");
  EXPECT_FALSE(Exists("out.luac"));

  WriteFile(Path("bad.lua"), "local = 1\n");
  Result syntax = Run(MG_LUAC_TOOL, {"-o", "out.luac", "bad.lua"});
  EXPECT_EQ(syntax.status, 1);
  EXPECT_CONTAINS(syntax.err, "bad.lua:1:");
  EXPECT_FALSE(Exists("out.luac"));

  WriteFile(Path("good.lua"), "return 1 + 2\n");
  Result good = Run(MG_LUAC_TOOL, {"-o", "out.luac", "good.lua"});
  EXPECT_EQ(good.status, 0) << good.err;
  EXPECT_EQ(ReadFile(Path("out.luac")).substr(0, 4), "\033Lua");
}

TEST_F(ToolsTest, RunnerErrorsCarryATraceback)
{
  WriteFile(Path("fail.lua"),
            "local function inner(x)\n"
            "  error('boom ' .. x)\n"
            "end\n"
            "function outer() inner(1) end\n"
            "outer()\n");
  Result r = Run(MG_LUA_TOOL, {"fail.lua"});
  EXPECT_EQ(r.status, 1);
  EXPECT_CONTAINS(r.err, "mg-lua: fail.lua:2: boom 1\nstack traceback:\n");
  EXPECT_CONTAINS(r.err, "[C]: in function 'error'");
  EXPECT_CONTAINS(r.err, "fail.lua:4: in function 'outer'");
  EXPECT_CONTAINS(r.err, "fail.lua:5: in main chunk");

  // A very deep stack is cut in the middle rather than printed whole.
  WriteFile(Path("deep.lua"), "local function r(n) if n == 0 then error('deep') end r(n - 1) end\nr(500)\n");
  Result deep = Run(MG_LUA_TOOL, {"deep.lua"});
  EXPECT_EQ(deep.status, 1);
  EXPECT_CONTAINS(deep.err, "\n\t...\n");
  EXPECT_LT(deep.err.size(), 3000u);
  EXPECT_CONTAINS(deep.err, "deep.lua:2: in main chunk");

  // An error value that is not text is reported as such, without a traceback.
  Result table = Run(MG_LUA_TOOL, {"-e", "error({})"});
  EXPECT_EQ(table.status, 1);
  EXPECT_CONTAINS(table.err, "(error object is not a string)");

  Result missing = Run(MG_LUA_TOOL, {"missing.lua"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_CONTAINS(missing.err, "missing.lua");
}

}  // namespace
