// Writes the small seed corpora of the file-parser fuzzers: fuzz_seeds OUTPUT_FOLDER makes
// xml/, archive/, image/ and font/ under it.
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "core/base/txmlnode.h"
#include "font_testutil.h"
#include "image_testutil.h"

namespace {

using Bytes = std::vector<uint8_t>;

bool g_failed = false;

void Write(const std::string& folder, const std::string& name, const Bytes& bytes) {
  mkdir(folder.c_str(), 0755);
  const std::string path = folder + "/" + name;
  FILE* out = std::fopen(path.c_str(), "wb");
  if (!out || std::fwrite(bytes.data(), 1, bytes.size(), out) != bytes.size() || std::fclose(out) != 0) {
    std::fprintf(stderr, "fuzz_seeds: cannot write %s\n", path.c_str());
    g_failed = true;
  }
}

void Write(const std::string& folder, const std::string& name, const std::string& text) {
  Write(folder, name, Bytes(text.begin(), text.end()));
}

void PutU32(Bytes& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}

// "TSPK", member count, then per member a name length byte, the name, offset and length.
Bytes Archive(const std::vector<std::pair<std::string, std::string>>& members) {
  Bytes out{'T', 'S', 'P', 'K'};
  PutU32(out, uint32_t(members.size()));
  uint32_t offset = 8;
  for (const auto& m : members) offset += uint32_t(1 + m.first.size() + 8);
  for (const auto& m : members) {
    out.push_back(uint8_t(m.first.size()));
    out.insert(out.end(), m.first.begin(), m.first.end());
    PutU32(out, offset);
    PutU32(out, uint32_t(m.second.size()));
    offset += uint32_t(m.second.size());
  }
  for (const auto& m : members) out.insert(out.end(), m.second.begin(), m.second.end());
  return out;
}

std::vector<int> Ramp(int count, int modulo) {
  std::vector<int> samples;
  for (int i = 0; i < count; ++i) samples.push_back((i * 37) % modulo);
  return samples;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: fuzz_seeds OUTPUT_FOLDER\n");
    return 2;
  }
  const std::string root = argv[1];
  mkdir(root.c_str(), 0755);

  const std::string xml = root + "/xml";
  const std::string document =
      "<?xml version=\"1.0\"?>\n<!-- a comment -->\n<settings>\n  <volume>80</volume>\n"
      "  <name quoted=\"a &amp; b\" bare=x>Caf&#233; &lt;here&gt;</name>\n  <empty/>\n"
      "  <deep><a><b><c>text</c></b></a></deep>\n</settings>\n";
  const std::string table =
      "<?xml version=\"1.0\"?>\n<Workbook><Worksheet><Table>\n"
      "<Row><Cell><Data ss:Type=\"String\">title</Data></Cell><Cell><Data>Velmora %1 of %2</Data></Cell></Row>\n"
      "<Row><Cell><Data>a</Data></Cell><Cell><Data>see %title% and %% and %3</Data></Cell></Row>\n"
      "<Row><Cell><Data>FLASH_intro</Data></Cell><Cell><Data>&quot;Hi&quot;</Data></Cell></Row>\n"
      "<Row><Cell><Data>b</Data></Cell><Cell><Data>open %</Data></Cell></Row>\n"
      "</Table></Worksheet></Workbook>\n";
  Write(xml, "document.xml", document);
  Write(xml, "table.xml", table);
  Write(xml, "document.zxml", PackZxml(document));
  Write(xml, "table.zxml", PackZxml(table));

  const std::string archive = root + "/archive";
  Write(archive, "two.tsp", Archive({{"Images/Logo.png", "\x89PNG data"}, {"text/readme.txt", "line\r\nnext\r\n"}}));
  Write(archive, "one.tsp", Archive({{"a", "x"}}));
  Write(archive, "empty.tsp", Archive({}));

  const std::string image = root + "/image";
  imagetest::PngSpec rgb;
  rgb.width = 3;
  rgb.height = 2;
  rgb.samples = Bytes(18, 0x80);
  Write(image, "rgb.png", imagetest::EncodePng(rgb));
  imagetest::PngSpec palette;
  palette.width = 4;
  palette.height = 4;
  palette.colorType = 3;
  palette.bitDepth = 2;
  palette.interlaced = true;
  palette.samples = Bytes{0x1B, 0xE4, 0x1B, 0xE4};
  palette.palette = Bytes{0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255};
  palette.transparency = Bytes{0, 128};
  palette.gamma = 0.45;
  Write(image, "palette.png", imagetest::EncodePng(palette));
  imagetest::PngSpec grey;
  grey.width = 2;
  grey.height = 2;
  grey.colorType = 4;
  grey.bitDepth = 16;
  grey.samples = Bytes(16, 0x40);
  Write(image, "grey16.png", imagetest::EncodePng(grey));
  Bytes colours;
  for (int i = 0; i < 8 * 8 * 3; ++i) colours.push_back(uint8_t(i * 7));
  Write(image, "rgb.jpg", imagetest::EncodeJpeg(8, 8, 3, colours, 75));
  Write(image, "grey.jpg", imagetest::EncodeJpeg(8, 8, 1, Bytes(colours.begin(), colours.begin() + 64), 90));
  imagetest::Jp2Component channel;
  channel.samples = Ramp(16, 256);
  imagetest::Jp2Component opacity = channel;
  opacity.alpha = true;
  Write(image, "rgba.jp2", imagetest::EncodeJpeg2000(false, 4, 4, {channel, channel, channel, opacity}, false));
  imagetest::Jp2Component deep;
  deep.samples = Ramp(12, 4096);
  deep.precision = 12;
  Write(image, "grey.jpc", imagetest::EncodeJpeg2000(true, 4, 3, {deep}, true));

  const std::string font = root + "/font";
  Write(font, "fixed.mvec", texttest::FixedAdvanceFont());
  const Bytes curvy = texttest::OutlineWriter()
                          .Move(0, -40)
                          .FillA(1)
                          .Curve(20, -60, 40, -40)
                          .Line(40, 0)
                          .Line(0, 0)
                          .NewLayer()
                          .Rect(10, -30, 30, -10)
                          .End();
  Write(font, "curvy.mvec",
        texttest::BuildFont({{' ', 0, 20, 0, 0, 20, Bytes{8}}, {'W', 0, 40, -60, 0, 44, curvy}, {'g', 0, 30, -30, 12, 32, curvy},
                             {0xAD, 0, 10, -20, 0, 10, curvy}}));
  Write(font, "markup.txt",
        std::string("Hello <b>bold</b> <i>it</i><br pad=\"3\"><font face=\"__DEFAULT\" size=\"24\" color=\"#80ff00ff\">"
                    "big</font> <center>c</center><right>r<cursor></right> <tab pos=\"20\">t <u>u</u> "
                    "<outline color=\"#000000\" size=\"2\">o</outline> <a id=\"x\" color=\"#0000ff\">l</a>\n"
                    "wrap\xC2\xADping \\<literal> caf\xC3\xA9 \xE2\x82\xAC"));
  Write(font, "long.txt", std::string("aaaaaaaaaaaaaaaaaaaaaaaa bbbbbbbbbbbbbbbbbbbbbbbbbbbbbb c d e f g h"));
  return g_failed ? 1 : 0;
}
