// The name field: letters kept as typed in the game's UTF-8, every refusal said in the chooser,
// the length held in characters and in the profile's bytes, and a typing sound for each change.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/base/tplatformevent.h"
#include "core/render/tfontcache.h"
#include "core/render/ttextlayout.h"
#include "core/sound/toggdatasource.h"
#include "core/ui/ttext.h"
#include "game/shell/widgets/tcustomtextedit.h"
#include "game/shell/widgets/tguimenubutton.h"
#include "screens_fixture.h"

namespace screentest {
namespace {

class NameFieldTest : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    UseGameAssets();
    RegisterOggDecoder();
    for (const char* font : {"fonts/georgia.mvec", "fonts/default.mvec"}) {
      std::ifstream in(std::string(MG_SOURCE_DIR "/assets/") + font, std::ios::binary);
      fonts_.Insert(font, TMiniVecFont::Parse(std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {})));
    }
    TFontCache::SetShared(&fonts_);
    LoadStrings({{"name_refused_letter", "letters only"}, {"name_refused_glyph", "not drawn"}, {"name_refused_full", "full"}});
    TZRScreenFlowHost host = flow->Host();
    host.playTypingSound = [this](const TString& name) { sounds.push_back(name.CStr()); };
    flow->SetHost(host);
    Build("TextEdit{ name = 'name', label = 'hint', clearinitial = true, enablewindow = 'ok', messagewindow = 'why',"
          " font = { 'fonts/georgia.mvec', 22, { 0, 0, 0, 1 } }, utf8 = true, w = 300, h = 34, length = 16 },"
          " ZRMenuButton{ name = 'ok', w = 50, h = 20 },"
          " Text{ name = 'why', label = '#', w = 300, h = 30 }");
    edit = Find<TCustomTextEdit>("name");
    why = Find<TText>("why");
    ASSERT_NE(edit, nullptr);
    ASSERT_NE(why, nullptr);
  }
  void TearDown() override {
    ScreenTest::TearDown();
    TFontCache::SetShared(nullptr);
  }
  // Types the text one character at a time, as the keyboard sends it.
  void Type(const std::string& text) {
    for (size_t i = 0; i < text.size();) {
      int n = 0;
      DecodeUtf8(text.c_str() + i, &n);
      edit->OnUnicodeChar(TString(text.c_str() + i, n));
      i += size_t(n);
    }
  }
  std::string Text() { return edit->GetText().CStr(); }
  std::string Why() { return why->GetText().CStr(); }

  TFontCache fonts_;
  TCustomTextEdit* edit = nullptr;
  TText* why = nullptr;
  std::vector<std::string> sounds;
};

TEST_F(NameFieldTest, LettersAreKeptAsTypedAndEveryRefusalIsSaid) {
  Type("Zo\xC3\xAB \xC3\x85ngstr\xC3\xB6m");  // Zoë Ångström
  EXPECT_EQ(Text(), "Zo\xC3\xAB \xC3\x85ngstr\xC3\xB6m");
  EXPECT_EQ(Why(), "");
  const struct {
    const char* typed;
    const char* said;
  } refused[] = {
      {"7", "letters only"}, {"\\", "letters only"}, {"<", "letters only"},
      {"\xE4\xB8\xAD", "letters only"},  // a CJK character is no letter of the game's scripts
      {"\xCE\xB1", "not drawn"},         // Greek alpha: a letter the game's font has no glyph for
  };
  for (const auto& r : refused) {
    Type(r.typed);
    EXPECT_EQ(Text(), "Zo\xC3\xAB \xC3\x85ngstr\xC3\xB6m") << r.typed;
    EXPECT_EQ(Why(), r.said) << r.typed;
  }
  // The next letter that goes in takes the message away.
  Type("e");
  EXPECT_EQ(Why(), "");
  // Sixteen characters, then the field is full, and says so.
  Type("abcde");
  EXPECT_EQ(TTextEdit::CharCount(edit->GetText()), 16);
  Type("f");
  EXPECT_EQ(TTextEdit::CharCount(edit->GetText()), 16);
  EXPECT_EQ(Why(), "full");
}

TEST_F(NameFieldTest, ANameKeepsWithinTheProfilesBytes) {
  // Fifteen two-byte letters are 30 bytes; a sixteenth would not fit a profile's 31.
  for (int i = 0; i < 16; ++i) Type("\xC3\xAB");
  EXPECT_EQ(edit->GetText().Length(), 30);
  EXPECT_EQ(Why(), "full");
  // A paste keeps the letters, says what it dropped and stops where the name is full.
  for (int i = 0; i < 15; ++i) edit->OnUnicodeChar("\b");
  EXPECT_EQ(Text(), "");
  platform->Backend().clipboard = "  Ann-Marie\n Smith0123456789abcdef";
  edit->OnKeyDown('V', TPlatformEvent::kControl);
  EXPECT_EQ(Text(), "AnnMarie Smithab");
  EXPECT_EQ(Why(), "letters only");
  EXPECT_TRUE(Find<TGUI_MenuButton>("ok")->IsEnabled());
}

TEST_F(NameFieldTest, ANameOfWideLettersStopsWhereTheFieldEnds) {
  Type(std::string(20, 'W'));
  EXPECT_LT(TTextEdit::CharCount(edit->GetText()), 16);
  EXPECT_GT(TTextEdit::CharCount(edit->GetText()), 8);
  EXPECT_EQ(Why(), "full");
  edit->SetText(edit->GetText());  // the display without a caret
  EXPECT_EQ(edit->GetLayout()->GetLineCount(), 1) << "the name stays on one line";
}

TEST_F(NameFieldTest, EveryKeyThatChangesTheTextPlaysATypingSound) {
  EXPECT_EQ(edit->GetTypingSoundCount(), 4u) << "the four typing sounds are loaded with the field";
  Type("ab");
  Type("1");  // refused: no sound
  edit->OnKeyDown(mgkey::kLeft, 0);  // the caret moves: no sound
  edit->OnUnicodeChar("\b");
  edit->OnKeyDown(mgkey::kDelete, 0);
  EXPECT_EQ(Text(), "");
  EXPECT_EQ(sounds, (std::vector<std::string>{"audio/sfx/sfx_typing_01.ogg?group=1000", "audio/sfx/sfx_typing_02.ogg?group=1000",
                                              "audio/sfx/sfx_typing_03.ogg?group=1000",
                                              "audio/sfx/sfx_typing_04.ogg?group=1000"}));
}

}  // namespace
}  // namespace screentest
