// Disk files (modes, text reads, positions, push-back), memory mappings and atomic saves.
#include "platform/os/osfile.h"
#include "platform/os/durablefile.h"

#include "tempfolder.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using plat::File;
using plat::FileMode;
using plat::SeekOrigin;

// Checks file access against real files in a temporary folder: bytes are put there by the folder
// helper or by File itself, then read back by the other side. ReadAll drains a File in reads of a
// chosen size and ends at the first read that returns 0, so a short read does not stop it. The
// later tests cover what closed or refused files answer, whole-file mappings, and saves that
// replace a file in one go.
std::string ReadAll(File& f, size_t chunk) {
  std::string out;
  std::string buf(chunk, '\0');
  for (;;) {
    const size_t got = f.Read(buf.data(), chunk);
    out.append(buf.data(), got);
    // Text mode must therefore not return 0 for a read that met only CRs: with a chunk of 1,
    // "a\rb" would end after the a. It has to read on until it has a byte or the file ends.
    if (got == 0)
      return out;
  }
}

TEST(PlatFile, TextReadDropsEveryCrWhateverTheReadSize) {
  TempFolder tmp;
  struct Case {
    const char* bytes;
    const char* text;
  };
  const Case cases[] = {
      {"a\r\nb", "a\nb"},
      {"a\rb", "ab"},         // a lone CR goes too, as from a memory block or an archive
      {"a\r", "a"},           // ...also at the very end
      {"\r\n\r\nab\r\n", "\n\nab\n"},
      {"\r\r\n", "\n"},
      {"\r\r\r", ""},
      {"", ""},
  };
  for (const auto& c : cases) {
    tmp.Write("t.txt", c.bytes);
    for (size_t chunk : {1u, 2u, 3u, 4096u}) { // CR at every possible end of a read
      // PrintToString writes CR and LF as escapes, so a failing case can be told from its
      // neighbours in the output.
      SCOPED_TRACE(testing::Message() << "bytes " << testing::PrintToString(std::string(c.bytes)) << " chunk " << chunk);
      File f;
      ASSERT_TRUE(f.Open(tmp / "t.txt", FileMode::ReadText));
      EXPECT_EQ(ReadAll(f, chunk), c.text);
      EXPECT_TRUE(f.Eof());
      File b;
      ASSERT_TRUE(b.Open(tmp / "t.txt", FileMode::ReadBinary));
      EXPECT_EQ(ReadAll(b, chunk), c.bytes); // binary keeps every byte
    }
  }
}

TEST(PlatFile, TextWriteStoresLineFeedsUnchanged) {
  TempFolder tmp;
  File f;
  ASSERT_TRUE(f.Open(tmp / "w.txt", FileMode::WriteText));
  // The count is in bytes as given; LF does not become CR LF on the way out, and the CR is kept.
  // Only text reads drop it.
  EXPECT_EQ(f.Write("a\nb\r\n", 5), 5u);
  f.Close();
  EXPECT_EQ(tmp.Read("w.txt"), "a\nb\r\n");
  ASSERT_TRUE(f.Open(tmp / "w.txt", FileMode::AppendText));
  EXPECT_EQ(f.Write("c\n", 2), 2u);
  f.Close();
  EXPECT_EQ(tmp.Read("w.txt"), "a\nb\r\nc\n");
}

TEST(PlatFile, ModesCreateTruncateExtendAndUpdate) {
  TempFolder tmp;
  const std::string p = tmp / "m.bin";
  File f;
  EXPECT_FALSE(f.Open(p, FileMode::ReadBinary)); // missing
  EXPECT_FALSE(f.Open(p, FileMode::Update));     // Update never creates
  ASSERT_TRUE(f.Open(p, FileMode::WriteBinary));
  f.Write("hello", 5);
  f.Close();
  ASSERT_TRUE(f.Open(p, FileMode::AppendBinary));
  f.Write("!!", 2);
  EXPECT_EQ(f.Length(), 7); // pending writes count
  f.Close();
  EXPECT_EQ(tmp.Read("m.bin"), "hello!!");
  ASSERT_TRUE(f.Open(p, FileMode::Update));
  // Update starts with the old content in place: two bytes at offset 1 turn "hello!!" into
  // "hELlo!!" and move nothing else.
  ASSERT_TRUE(f.Seek(1, SeekOrigin::Start));
  f.Write("EL", 2);
  f.Close();
  EXPECT_EQ(tmp.Read("m.bin"), "hELlo!!"); // not truncated
  ASSERT_TRUE(f.Open(p, FileMode::WriteBinary));
  f.Close();
  EXPECT_EQ(tmp.Read("m.bin"), "");
  // A read-only file refuses writes and a write-only one reads nothing.
  tmp.Write("r.bin", "xyz");
  ASSERT_TRUE(f.Open(tmp / "r.bin", FileMode::ReadBinary));
  EXPECT_EQ(f.Write("a", 1), 0u);
  // The File is still open for reading here; opening it again moves it to the new file mode
  // without a Close in between.
  ASSERT_TRUE(f.Open(tmp / "r.bin", FileMode::AppendBinary));
  char c;
  EXPECT_EQ(f.Read(&c, 1), 0u);
}

TEST(PlatFile, SeekTellLengthEofAndUnget) {
  TempFolder tmp;
  tmp.Write("s.bin", "0123456789");
  File f;
  ASSERT_TRUE(f.Open(tmp / "s.bin", FileMode::ReadBinary));
  EXPECT_EQ(f.Length(), 10);
  EXPECT_EQ(f.Tell(), 0);
  // The framework's origins: 0 current, 1 start, 2 end.
  EXPECT_EQ(static_cast<int>(SeekOrigin::Current), 0);
  EXPECT_EQ(static_cast<int>(SeekOrigin::Start), 1);
  EXPECT_EQ(static_cast<int>(SeekOrigin::End), 2);
  // 10 - 3 = 7, then 7 - 2 = 5, which leaves exactly the five bytes that the next read takes.
  ASSERT_TRUE(f.Seek(-3, SeekOrigin::End));
  EXPECT_EQ(f.Tell(), 7);
  ASSERT_TRUE(f.Seek(-2, SeekOrigin::Current));
  EXPECT_EQ(f.Tell(), 5);
  char buf[8] = {};
  EXPECT_EQ(f.Read(buf, 5), 5u);
  EXPECT_EQ(std::string(buf, 5), "56789");
  EXPECT_FALSE(f.Eof()); // the end indicator comes only from a read that hits the end
  EXPECT_EQ(f.Read(buf, 1), 0u);
  EXPECT_TRUE(f.Eof());
  ASSERT_TRUE(f.Unget('9'));
  EXPECT_EQ(f.Length(), 10); // Length does not disturb the pushed-back byte
  // Four bytes are asked for, but the file itself is at its end, so only the pushed-back one
  // comes.
  EXPECT_EQ(f.Read(buf, 4), 1u);
  EXPECT_EQ(buf[0], '9');
  ASSERT_TRUE(f.Seek(0, SeekOrigin::Start));
  EXPECT_FALSE(f.Eof()); // seeking clears it
}

TEST(PlatFile, ClosedAndRefusedOpens) {
  TempFolder tmp;
  File f;
  char c;
  EXPECT_FALSE(f.IsOpen());
  // A closed File answers without failing hard: counts are 0, positions are -1, and Eof is true,
  // so a loop that reads until the end stops.
  EXPECT_EQ(f.Read(&c, 1), 0u);
  EXPECT_EQ(f.Write("a", 1), 0u);
  EXPECT_EQ(f.Tell(), -1);
  EXPECT_EQ(f.Length(), -1);
  EXPECT_TRUE(f.Eof());
  EXPECT_FALSE(f.Seek(0, SeekOrigin::Start));
  EXPECT_FALSE(f.Open("", FileMode::ReadBinary));
  EXPECT_FALSE(f.Open(tmp.Path(), FileMode::ReadBinary)); // a folder is not a file
  EXPECT_FALSE(f.Open(tmp / "no/such/dir/x", FileMode::WriteBinary));
  // A mode outside the enum is refused and not taken for one of the real ones.
  EXPECT_FALSE(f.Open(tmp / "x", static_cast<FileMode>(99)));
  // Names are UTF-8 bytes as they stand.
  ASSERT_TRUE(f.Open(tmp / "caf\xc3\xa9.txt", FileMode::WriteBinary));
  f.Close();
  EXPECT_TRUE(std::filesystem::exists(tmp / "caf\xc3\xa9.txt"));
}

TEST(PlatFile, MappingShowsTheWholeFile) {
  TempFolder tmp;
  // 70000 bytes span many memory pages and end in the middle of one, so the size must come from
  // the file and not from whole pages.
  std::string bytes(70000, '\0');
  for (size_t i = 0; i < bytes.size(); ++i)
    bytes[i] = static_cast<char>(i * 7);
  tmp.Write("a.bin", bytes);
  plat::MappedFile m;
  ASSERT_TRUE(m.Open(tmp / "a.bin"));
  ASSERT_EQ(m.Size(), bytes.size());
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(m.Data()), m.Size()), bytes);
  plat::MappedFile moved(std::move(m));
  // Moving hands the mapping over: the source no longer counts as open, and the bytes stay
  // readable through the target.
  EXPECT_FALSE(m.IsOpen());
  EXPECT_TRUE(moved.IsOpen());
  // 69999 * 7 = 489993, which is 9 in its low byte.
  EXPECT_EQ(moved.Data()[69999], static_cast<uint8_t>(69999 * 7));

  tmp.Write("empty.bin", "");
  plat::MappedFile e;
  // A mapping of length zero is not possible with mmap, yet an empty file still opens. Callers get
  // a null Data with Size 0 and must not take the null for a failure.
  ASSERT_TRUE(e.Open(tmp / "empty.bin"));
  EXPECT_EQ(e.Size(), 0u);
  EXPECT_EQ(e.Data(), nullptr);

  plat::MappedFile bad;
  EXPECT_FALSE(bad.Open(tmp / "missing.bin"));
  EXPECT_FALSE(bad.Open(tmp.Path()));
  EXPECT_FALSE(bad.IsOpen());
}

TEST(PlatFile, AtomicWriteReplacesWithoutLeftovers) {
  TempFolder tmp;
  tmp.Write("save.dat", "old");
  ASSERT_TRUE(plat::WriteFileAtomic(tmp / "save.dat", "new data", 8));
  EXPECT_EQ(tmp.Read("save.dat"), "new data");
  // The new bytes go through a temporary file, which must be gone after a successful save.
  EXPECT_FALSE(std::filesystem::exists(plat::DurableFile::TemporaryPathFor(tmp / "save.dat")));
  // Missing folders are not created for a save; it fails instead.
  EXPECT_FALSE(plat::WriteFileAtomic(tmp / "no/such/save.dat", "x", 1));
  std::string back;
  ASSERT_TRUE(plat::ReadWholeFile(tmp / "save.dat", back));
  EXPECT_EQ(back, "new data");
  EXPECT_FALSE(plat::ReadWholeFile(tmp / "missing", back));
}

} // namespace
