// The game's captions fit where its screens put them, in the game's own font: the options'
// toggles clear their buttons' rims, and a question's text stays inside its parchment.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "core/render/tfontcache.h"
#include "core/render/tminivecfont.h"
#include "core/render/ttextlayout.h"
#include "core/ui/tbutton.h"
#include "core/ui/ttext.h"
#include "screens_fixture.h"

namespace screentest {
namespace {

class LabelFitTest : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    UseGameAssets();
    for (const char* font : {"fonts/georgia.mvec", "fonts/default.mvec"}) {
      std::ifstream in(std::string(MG_SOURCE_DIR "/assets/") + font, std::ios::binary);
      fonts_.Insert(font, TMiniVecFont::Parse(std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {})));
    }
    TFontCache::SetShared(&fonts_);
    ASSERT_TRUE(strings.Load("strings.xml"));
    manager->ExchangeScriptFlag(1);
    TZRGameSettings::RegisterScriptFunctions(ws->GetState());
    ws->DoLuaString("ReadFile('scripts/screens.lua')");
  }
  void TearDown() override {
    ScreenTest::TearDown();
    TFontCache::SetShared(nullptr);
  }
  void BuildScreen(const char* file, const std::string& before = "") {
    auto modal = std::make_unique<TModalWindow>();
    ws->ResetBuildStack(manager->PushModal(std::move(modal)));
    ws->DoLuaString((before + " local ok, e = pcall(ReadFile, 'scripts/" + file + ".lua') gErr = tostring(e)").c_str());
    ASSERT_EQ(Global("gErr"), "nil") << file;
  }
  // The drawn width of a text window's lines.
  static int DrawnWidth(TText* text) {
    const TRect extents = text->GetLayout()->GetExtents(1.0f);
    return extents.right - extents.left;
  }

  TFontCache fonts_;
};

TEST_F(LabelFitTest, TheOptionsTogglesClearTheirRims) {
  BuildScreen("options");
  for (const char* name : {"fullscreen", "mute"}) {
    auto* button = Find<TButton>(name);
    ASSERT_NE(button, nullptr) << name;
    auto* label = dynamic_cast<TText*>(button->FindChild("label"));
    ASSERT_NE(label, nullptr) << name;
    // The small button's rim is 8 pixels on each side; a caption keeps 12 more from it.
    EXPECT_LE(DrawnWidth(label), button->GetWidth() - 2 * (8 + 12)) << name;
  }
}

TEST_F(LabelFitTest, AFileNoticesLinesStayInsideItsParchment) {
  // As the notice over the chooser shows it.
  BuildScreen("ok1", "gDialogTable = { body = '#' .. BreakPaths(PlainText('The players file was damaged. The damaged "
                     "file is kept as /home/somebody/.local/share/Orvanta/Velmora/profiles.dat.bad.')) }");
  auto* text = Find<TText>("ok1text");
  ASSERT_NE(text, nullptr);
  EXPECT_GE(text->GetLayout()->GetLineCount(), 3);
  // The parchment's inner edges are 40 pixels in from the board's sides (500 wide); 10 more clear.
  const TRect extents = text->GetLayout()->GetExtents(1.0f);
  EXPECT_GE(text->GetRect().left + extents.left, 40 + 10);
  EXPECT_LE(text->GetRect().left + extents.right, 500 - 40 - 10);
}

}  // namespace
}  // namespace screentest
