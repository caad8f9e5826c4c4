// Tests of the XML reader and writer: document table, packed files, file sources, the settings file.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <string>

#include "core/base/debuglog.h"
#include "core/base/resolvepath.h"
#include "core/base/tsettings.h"
#include "core/base/txmlnode.h"

namespace {

// name[attr="quoted" attr=plain]|text(child child); the unnamed root shows only its text and children.
std::string Dump(const TXmlNode& node, bool root = true)
{
  std::string out;
  if (!root) {
    out += node.GetName().CStr();
    if (!node.GetAttributes().empty()) {
      out += '[';
      bool first = true;
      for (const auto& a : node.GetAttributes()) {
        if (!first)
          out += ' ';
        first = false;
        out += std::string(a.name.CStr()) + "=" + (a.quoted ? "\"" : "") + a.value.CStr() + (a.quoted ? "\"" : "");
      }
      out += ']';
    }
  }
  if (node.GetText().Length() > 0)
    out += std::string("|") + node.GetText().CStr();
  if (node.HasChildren()) {
    out += '(';
    bool first = true;
    for (const auto& child : node.GetChildren()) {
      if (!first)
        out += ' ';
      first = false;
      out += Dump(*child, false);
    }
    out += ')';
  }
  return out;
}

std::string ParseText(const std::string& text)
{
  TXmlNode root;
  TGetCharString source(text.data(), static_cast<int>(text.size()));
  root.Parse(source);
  return Dump(root);
}

struct MemoryFile {
  MemoryFile(const char* name, std::string bytes) : name(name), data(std::move(bytes))
  {
    RegisterMemoryFile(name, data.data(), static_cast<uint32_t>(data.size()));
  }
  ~MemoryFile() { RemoveAssetPath(TString(name).ToLower()); }
  const char* name;
  std::string data;
};

struct XmlCase {
  const char* what;
  std::string text;
  const char* tree;
};

const XmlCase kDocuments[] = {
    {"text collapses to single blanks", "<settings>\n  <gamename>My  Game</gamename>\n</settings>",
     "(settings(gamename|My Game))"},
    {"duplicate attributes stay in order", "<p x=\"1\" x=\"2\"/>", "(p[x=\"1\" x=\"2\"])"},
    {"attribute forms", "<p a=1 b = \"2 3\" c='4'/>", "(p[a=1 b=\"2 3\" c='4'])"},
    {"references in text", "<t>1 &lt; 2</t><u>&lt;b&gt;</u>", "(t|1 < 2 u|<b>)"},
    {"numeric references are one byte", "<t>&#65;&#66;C &#10; &amp;amp;</t>", "(t|ABC \n &amp;)"},
    {"hex reference gives a zero byte", "<t>a&#x41;b</t>", "(t|a)"},
    {"unknown names and lone ampersands stay", "<t>&nbsp; & &#12</t>", "(t|&nbsp; & &#12)"},
    {"any end tag closes the element", "<a>x</b>y", "|y(a|x)"},
    {"a stray end tag stops the document", "</x><a/>", ""},
    {"elements without content", "<a/><b /><c x=1/><d x=\"1\"/>", "(a b c[x=1] d[x=\"1\"])"},
    {"declarations and comments", "<?xml version=\"1.0\"?><!-- a note --><!DOCTYPE html><r/>",
     "(?xml[version=\"1.0\"] !-- !DOCTYPE r)"},
    {"a comment ends at its first >", "<!-- a > b --><r/>", "|b -- >(!-- r)"},
    {"quotes and operators in text", "<t>say \"hello  world\" a=b</t>", "(t|say hello  world a = b)"},
    {"an empty quoted string ends the content", "<a>x \"\" y</a><b/>", "|y(a|x)"},
    {"an empty quoted value is an attribute", "<a v=\"\"/>", "(a[v=\"\"])"},
    {"unclosed elements close at the end", "<a><b>text", "(a(b|text))"},
    {"a tag cut off keeps what was built", "<a x=", "(a)"},
    {"an unterminated quote runs to the end", "<a x=\"open", "(a[x=\"open\"])"},
    {"a lone < builds nothing", "<", ""},
    {"UTF-8 text passes through", "<t>caf\xC3\xA9</t>", "(t|caf\xC3\xA9)"},
    // A memory source reads the byte 0xFF as the end: it ends a word, and before a word the content.
    {"0xFF reads as the end of a memory source", "<a>x \xFFy</a><b/>", "|y(a|x)"},
    {"0xFF inside a word splits it", "<a>x\xFFy</a>", "(a|x y)"},
};

} // namespace

TEST(XmlTest, DocumentsParseToTheirTrees)
{
  for (const XmlCase& c : kDocuments) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ParseText(c.text), c.tree);
  }
}

TEST(XmlTest, PackedDocumentsGiveTheSameTrees)
{
  for (const XmlCase& c : kDocuments) {
    SCOPED_TRACE(c.what);
    const std::string packed = PackZxml(c.text);
    TXmlNode root;
    ASSERT_TRUE(root.LoadPacked(packed.data(), packed.size()));
    EXPECT_EQ(Dump(root), c.tree);
  }
}

TEST(XmlTest, FilesLoadPlainAndPackedAlike)
{
  const std::string text = "<settings><a x=\"1\"/><b>two  words</b></settings>";
  MemoryFile plain("xmltest/plain.xml", text);
  MemoryFile packed("xmltest/packed.xml", PackZxml(text));
  TXmlNode fromPlain;
  TXmlNode fromPacked;
  EXPECT_TRUE(fromPlain.Load("xmltest/plain.xml"));
  EXPECT_TRUE(fromPacked.Load("xmltest/packed.xml"));
  EXPECT_EQ(Dump(fromPlain), "(settings(a[x=\"1\"] b|two words))");
  EXPECT_EQ(Dump(fromPacked), Dump(fromPlain));

  TXmlNode missing;
  EXPECT_FALSE(missing.Load("xmltest/none.xml"));
  EXPECT_FALSE(missing.HasChildren());
}

TEST(XmlTest, ElementsKnowTheLineTheirTagStoodOnPlainOrPacked)
{
  const std::string text = "<dialog>\n  <page>\n\n    <phrase\n id=\"a\"/><phrase id=\"b\"/>\n  </page>\n<page/></dialog>";
  MemoryFile plain("xmltest/lines.xml", text);
  MemoryFile packed("xmltest/lines.zxml", PackZxml(text));
  for (const char* name : {"xmltest/lines.xml", "xmltest/lines.zxml"}) {
    SCOPED_TRACE(name);
    TXmlNode root;
    ASSERT_TRUE(root.Load(name));
    const TXmlNode* dialog = root.FindChild("dialog");
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->GetLine(), 1);
    std::vector<int> lines;
    for (const auto& page : dialog->GetChildren()) {
      lines.push_back(page->GetLine());
      for (const auto& phrase : page->GetChildren()) lines.push_back(phrase->GetLine());
    }
    EXPECT_EQ(lines, (std::vector<int>{2, 4, 5, 7}));
  }
  EXPECT_EQ(TXmlNode("made").GetLine(), 0);
}

TEST(XmlTest, DiskFileSourceHandlesPushBackOfWholeCharacters)
{
  char dir[] = "/tmp/xmltestXXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string path = std::string(dir) + "/doc.xml";
  // A multi-byte first character is pushed back whole; "/>" after a value needs two steps back.
  const std::string text = "<a x=\xC3\xA9/><b>\xC3\xBC  z</b><c x=1/>";
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fwrite(text.data(), 1, text.size(), f);
  std::fclose(f);

  TXmlNode root;
  EXPECT_TRUE(root.Load(("::" + path).c_str()));
  EXPECT_EQ(Dump(root), "(a[x=\xC3\xA9] b|\xC3\xBC z c[x=1])");
  std::remove(path.c_str());
  rmdir(dir);
}

TEST(XmlTest, BadPackedBlocksFailCleanly)
{
  const std::string good = PackZxml("<a>text</a>");
  auto withLengths = [&](uint32_t packedLength, uint32_t unpackedLength) {
    std::string block = good;
    for (int b = 0; b < 4; ++b) {
      block[4 + b] = static_cast<char>((packedLength >> (8 * b)) & 0xFF);
      block[8 + b] = static_cast<char>((unpackedLength >> (8 * b)) & 0xFF);
    }
    return block;
  };
  const uint32_t packedLength = static_cast<uint32_t>(good.size() - kZxmlHeaderSize);
  std::string damaged = good;
  damaged[kZxmlHeaderSize + 4] ^= 0x5A;
  const struct {
    const char* what;
    std::string block;
  } cases[] = {
      {"header cut short", good.substr(0, 9)},
      {"packed length beyond the file", withLengths(packedLength + 1, 11)},
      {"stream cut short", withLengths(packedLength - 3, 11)},
      {"more text than announced", withLengths(packedLength, 5)},
      {"unpacked length over the limit", withLengths(packedLength, kZxmlMaxUnpacked + 1)},
      {"damaged stream", damaged},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TDebugLogCapture log;
    TXmlNode fromBlock;
    EXPECT_FALSE(fromBlock.LoadPacked(c.block.data(), c.block.size()));
    EXPECT_FALSE(fromBlock.HasChildren());
    MemoryFile file("xmltest/bad.xml", c.block);
    TXmlNode fromFile;
    EXPECT_FALSE(fromFile.Load("xmltest/bad.xml"));
    EXPECT_FALSE(fromFile.HasChildren());
    EXPECT_TRUE(log.Contains("ZXML"));
  }

  // A stream shorter than announced parses only what inflation produced.
  TXmlNode shorter;
  const std::string longer = withLengths(packedLength, 4096);
  EXPECT_TRUE(shorter.LoadPacked(longer.data(), longer.size()));
  EXPECT_EQ(Dump(shorter), "(a|text)");
}

// A header is only a promise: the buffer follows what inflates, never what the header announces.
TEST(XmlTest, PackedBlocksAllocateWhatInflatesNotWhatTheHeaderAnnounces)
{
  auto withUnpacked = [](std::string block, uint32_t unpackedLength) {
    for (int b = 0; b < 4; ++b)
      block[8 + b] = static_cast<char>((unpackedLength >> (8 * b)) & 0xFF);
    return block;
  };
  std::string bare = "ZXML" + std::string(8, '\0');
  bare = withUnpacked(bare, kZxmlMaxUnpacked);
  ASSERT_EQ(bare.size(), 12u);
  {
    TDebugLogCapture log;
    std::string out;
    EXPECT_FALSE(UnpackZxml(bare.data(), bare.size(), out, "bare"));
    EXPECT_LT(out.capacity(), 1u << 20) << "nothing inflated, so nothing large was allocated";
    EXPECT_TRUE(log.Contains("ZXML"));
  }
  const std::string lying = withUnpacked(PackZxml("<a>text</a>"), kZxmlMaxUnpacked);
  std::string out;
  ASSERT_TRUE(UnpackZxml(lying.data(), lying.size(), out, "lying"));
  EXPECT_EQ(out, "<a>text</a>");
  EXPECT_LT(out.capacity(), 1u << 20);

  // Text larger than the first step grows the buffer to exactly what was announced; empty text unpacks too.
  std::string big;
  for (int i = 0; big.size() < (3u << 20); ++i)
    big += "<row n=\"" + std::to_string(i) + "\"/>";
  for (const std::string& text : {big, std::string()}) {
    const std::string packed = PackZxml(text);
    ASSERT_TRUE(UnpackZxml(packed.data(), packed.size(), out, "text"));
    EXPECT_EQ(out, text);
  }
  TDebugLogCapture log;
  const std::string shortOfOne = withUnpacked(PackZxml(big), static_cast<uint32_t>(big.size() - 1));
  EXPECT_FALSE(UnpackZxml(shortOfOne.data(), shortOfOne.size(), out, "short"));
  EXPECT_TRUE(log.Contains("longer than announced"));
}

TEST(XmlTest, DeepNestingIsReadWithoutExhaustingTheStack)
{
  std::string text;
  for (int i = 0; i < 5000; ++i)
    text += "<d>";
  TDebugLogCapture log;
  TXmlNode root;
  TGetCharString source(text.data(), static_cast<int>(text.size()));
  root.Parse(source);
  EXPECT_TRUE(root.HasChildren());
  EXPECT_TRUE(log.Contains("nested deeper"));
}

TEST(XmlTest, ToStringWritesEveryElementWithAnEndTag)
{
  TXmlNode settings("Settings");
  settings.SetAttribute("LowMemoryVideo", "1");
  EXPECT_EQ(std::string(settings.ToString().CStr()), "<Settings\n    LowMemoryVideo=\"1\">\n</Settings>\n");

  TXmlNode root;
  TGetCharString source("<a k=v q=\"x y\"><b>1 &lt; 2 &#233;</b><c/></a>", 44);
  root.Parse(source);
  TXmlNode* a = root.FindChild("a");
  ASSERT_NE(a, nullptr);
  const std::string written = a->ToString().CStr();
  EXPECT_EQ(written,
            "<a\n    k=v\n    q=\"x y\">\n    <b>\n    1 &lt; 2 &#233;\n    </b>\n    <c>\n    </c>\n</a>\n");

  // What is written reads back as the same tree.
  TXmlNode again;
  TGetCharString back(written.data(), static_cast<int>(written.size()));
  again.Parse(back);
  EXPECT_EQ(Dump(again), Dump(root));
}

TEST(XmlTest, EscapeRoundTripsEveryByte)
{
  std::string all;
  for (int c = 1; c < 256; ++c)
    all += static_cast<char>(c);
  TString escaped = XmlEscape(all.c_str());
  std::string bytes = escaped.CStr();
  EXPECT_EQ(bytes.find('<'), std::string::npos);
  XmlUnescape(bytes, nullptr);
  EXPECT_EQ(bytes, all);
}

// A text of many "&#" with no ";" after them is left as it is, in one pass (it used to search
// the rest of the text again for every "&#"); references before the last ";" still decode.
TEST(XmlTest, CharacterReferencesWithoutASemicolonAreReadInOnePass)
{
  std::string many;
  for (int i = 0; i < 1000000; ++i)
    many += "&#";
  std::string bytes = "a&#66;&amp;" + many + "&lt";
  XmlUnescape(bytes, nullptr);
  EXPECT_EQ(bytes, "aB&" + many + "&lt");

  TGetCharString source(many.data(), static_cast<int>(many.size()));
  TXmlNode root;
  root.Parse(source);
  EXPECT_EQ(root.GetText().Length(), static_cast<int>(many.size()));
}

TEST(XmlTest, NodeAccessors)
{
  TXmlNode root;
  TGetCharString source("<r><a x=\"1\"/><b/><a x=\"2\"/></r>", 31);
  root.Parse(source);
  TXmlNode* r = root.FindChild("r");
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->FindChild("A"), nullptr);  // case-sensitive
  bool quoted = false;
  EXPECT_STREQ(r->FindChild("a")->GetAttribute("x", &quoted).CStr(), "1");
  EXPECT_TRUE(quoted);
  EXPECT_EQ(r->FindChild("a")->GetAttribute("y").Length(), 0);

  std::string names;
  TString name;
  TXmlNode* child = nullptr;
  r->BeginChildren();
  while (r->NextChild(name, child))
    names += name.CStr();
  EXPECT_EQ(names, "aba");

  r->Clear();
  EXPECT_FALSE(r->HasChildren());
  EXPECT_EQ(r->GetName().Length(), 0);
  EXPECT_FALSE(r->NextChild(name, child));
}

TEST(XmlTest, SettingsFileFillsTheStore)
{
  MemoryFile file("xmltest/settings.xml",
                  "<?xml version=\"1.0\"?><settings><xmltest_a>one  two</xmltest_a><!-- skip -->"
                  "<xmltest_b>1</xmltest_b><xmltest_a>three</xmltest_a></settings>");
  LoadSettingsFile("xmltest/settings.xml");
  EXPECT_STREQ(GetConfig("xmltest_a").CStr(), "three");
  EXPECT_TRUE(IsEnabled("xmltest_b"));
  EXPECT_STREQ(GetConfig("!--", "unset").CStr(), "unset");
  LoadSettingsFile("xmltest/absent.xml");  // stores nothing, no trouble
}
