// The menu widgets, the options' volume round trip, the credits' line conversion and the story
// pages' sequence.
#include <iterator>

#include "core/base/tplatformevent.h"
#include "core/ui/ttext.h"
#include "core/ui/twindowanim.h"
#include "game/shell/screens/tmodcredits.h"
#include "game/shell/screens/tmodmainmenu.h"
#include "game/shell/screens/tmodoptions.h"
#include "game/shell/screens/tvlaboutmoviescreen.h"
#include "game/shell/widgets/tcustomtextedit.h"
#include "game/shell/widgets/tguidragwindow.h"
#include "game/shell/widgets/tguimenubutton.h"
#include "game/shell/widgets/tguislider.h"
#include "platform/display/machine.h"
#include "screens_fixture.h"

namespace screentest {
namespace {

TEST_F(ScreenTest, OptionsKeepEveryStoredVolume) {
  TZRGameSettings& settings = *TZRGameSettings::Get();
  for (int volume = 0; volume <= 100; ++volume) {
    settings.SetSfxVolume(static_cast<float>(volume) / 100.0f);
    settings.SetMusicVolume(static_cast<float>(100 - volume) / 100.0f);
    ASSERT_EQ(settings.GetSfxVolume(), volume);
    // Opened twice: nothing drifts over repeated openings.
    for (int opening = 0; opening < 2; ++opening) {
      Build("OptionsWindow{ name = 'options', w = 1024, h = 768,"
            " ZRSlider{ name = 'sfxlevelslider', x = 100, y = 100, w = 300, h = 28, rollw = 36 },"
            " ZRSlider{ name = 'musiclevelslider', x = 100, y = 200, w = 300, h = 28, rollw = 36 } }");
      auto* slider = Find<TGUI_Slider>("sfxlevelslider");
      ASSERT_NE(slider, nullptr);
      EXPECT_FLOAT_EQ(slider->GetValue(), volume / 100.0f);
      EXPECT_EQ(settings.GetSfxVolume(), volume);
      EXPECT_EQ(settings.GetMusicVolume(), 100 - volume);
      manager->PopModal();
      manager->DeleteQueuedWindows();
    }
  }
}

TEST_F(ScreenTest, OptionsSliderMoveWritesTheVolumeAndNoDeviceDisablesTheSliders) {
  soundDevice = false;
  RunTexts(true);
  Build("OptionsWindow{ name = 'options', w = 1024, h = 768,"
        " ZRSlider{ name = 'sfxlevelslider', x = 100, y = 100, w = 300, h = 28, rollw = 36 } }");
  auto* slider = Find<TGUI_Slider>("sfxlevelslider");
  // Still there beside its caption, drawn faint, and deaf to the pointer.
  EXPECT_TRUE(slider->IsVisible());
  EXPECT_FALSE(slider->IsEnabled());
  EXPECT_FALSE(slider->OnMouseDown(TPoint(250, 14)));
  EXPECT_EQ(TZRGameSettings::Get()->GetSfxVolume(), 50);
  slider->SetValue(0.5f, false);
  EXPECT_EQ(TZRGameSettings::Get()->GetSfxVolume(), 50);
  EXPECT_EQ(slider->GetLightX(), 100 + 150);
  slider->SetValue(0.02f, false);  // below half the light: the low end reads 0
  EXPECT_EQ(TZRGameSettings::Get()->GetSfxVolume(), 0);
  EXPECT_EQ(slider->GetLightX(), 100 + 18);
}

TEST_F(ScreenTest, SaveOptionsStoresTheModeThePlatformShows) {
  TZRGameSettings& settings = *TZRGameSettings::Get();
  ASSERT_TRUE(settings.IsFullScreen());  // the default
  Build("OptionsWindow{ name = 'options', w = 1024, h = 768 }");
  ws->DoLuaString("SaveOptions()");
  EXPECT_FALSE(settings.IsFullScreen());  // the fake platform shows a window
  std::ifstream in(folder / "settings.cfg", std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), {});
  ASSERT_GE(bytes.size(), 2u);
  EXPECT_EQ(bytes[1], '\0') << "the full-screen byte after an empty name";
}

TEST_F(ScreenTest, TheOptionsFullScreenToggleRefreshesOnlyAfterASwitchThatWorked) {
  // A desktop too narrow for the wide mode, so that the standard switch is what is asked.
  pdx::DesktopModes desktop;
  desktop.width = 1280;
  desktop.height = 1024;
  desktop.frequency = 60;
  desktop.modes = {{1280, 1024, 32}};
  pdx::UseDesktop(pdx::Machine::Get().profile(), desktop);
  Build("OptionsWindow{ name = 'options', w = 1024, h = 768 }");
  ws->DoLuaString("ToggleFullScreen()");
  EXPECT_EQ(displayRefreshes, 0);  // the display refused: nothing changed under the screens
  platform->Backend().fullScreenWorks = true;
  ws->DoLuaString("ToggleFullScreen()");
  EXPECT_EQ(displayRefreshes, 1);
  pdx::Machine::Get().Reset();
}

TEST_F(ScreenTest, TheWelcomeLineShowsThePlayersNameAsItStands) {
  LoadStrings({{"welcome", "Welcome, %1%!"}});
  ASSERT_TRUE(TZRProfileManager::Get().Add("<b>Bo</b>"));
  TZRGameSettings::Get()->SetCurrProfile("<b>Bo</b>");
  Build("MainMenu{ name = 'mainmenu', w = 1024, h = 768, Text{ name = 'welcome', w = 300, h = 20 } }", "menu");
  ws->DoLuaString("SetWelcomeName()");
  EXPECT_EQ(Find<TText>("welcome")->GetText(), TString("Welcome, \\<b>Bo\\</b>!"));
}

TEST_F(ScreenTest, TheNoSoundMessageWaitsWhileTheMenuIsPausedAndShowsOnce) {
  soundDevice = false;
  Build("MainMenu{ name = 'mainmenu', w = 1024, h = 768 }", "menu");
  auto* menu = Find<TMOD_MainMenu>("mainmenu");
  ASSERT_NE(menu, nullptr);
  // The message waits for the screen's script to wait for messages, as a built menu's does.
  ws->DoLuaString("return function() while true do WaitForMessage() end end");
  ASSERT_TRUE(ws->IsSuspended());
  ClearTexts();
  menu->SetPaused(true);
  menu->OnTaskAnimate();
  EXPECT_TRUE(texts.empty());
  menu->SetPaused(false);
  menu->OnTaskAnimate();
  menu->OnTaskAnimate();
  EXPECT_EQ(texts, (std::vector<std::string>{"Pause();DisplayDialog{'scripts/ok1.lua',body='soundmessage',title=''};Resume();"}));
}

TEST_F(ScreenTest, TheMenuAsksForAFrameOnlyWhenItsPictureChanges) {
  Build("MainMenu{ name = 'mainmenu', w = 1024, h = 768 }", "menu");
  auto* menu = Find<TMOD_MainMenu>("mainmenu");
  ASSERT_NE(menu, nullptr);
  menu->OnTaskAnimate();
  const uint32_t first = menu->GetRedrawCount();
  EXPECT_EQ(first, 1u) << "the first tick draws the menu";
  // Ticks between two steps of the smoke and the dust would draw the same picture again.
  for (int k = 0; k < 5; ++k) menu->OnTaskAnimate();
  EXPECT_EQ(menu->GetRedrawCount(), first);
  menu->SwitchLight();
  menu->OnTaskAnimate();
  menu->OnTaskAnimate();
  EXPECT_EQ(menu->GetRedrawCount(), first + 1) << "the lamp switched: one frame";
}

TEST_F(ScreenTest, SliderKeepsItsSizeAndTakesAClickAnywhereOnIt) {
  // Without a rail or thumb picture the framework slider would shrink to nothing across.
  TModalWindow* layer = Build("OptionsWindow{ name = 'options', w = 1024, h = 768,"
                              " ZRSlider{ name = 'sfxlevelslider', x = 437, y = 276, w = 300, h = 36, rollw = 36 } }");
  auto* slider = Find<TGUI_Slider>("sfxlevelslider");
  ASSERT_NE(slider, nullptr);
  EXPECT_EQ(slider->GetRect(), TRect(437, 276, 737, 312));
  EXPECT_EQ(slider->GetLightY(), 294);
  EXPECT_EQ(layer->FindChildAt(TPoint(647, 294)), slider);
  slider->OnMouseDown(TPoint(210, 18));
  slider->OnMouseUp(TPoint(210, 18));
  EXPECT_EQ(TZRGameSettings::Get()->GetSfxVolume(), 70);
  EXPECT_EQ(slider->GetLightX(), 647);
}

TEST_F(ScreenTest, SliderWithoutWidthDividesNothing) {
  Build("ZRSlider{ name = 's', x = 10, y = 10, w = 0, h = 28, rollw = 36 }");
  auto* slider = Find<TGUI_Slider>("s");
  ASSERT_NE(slider, nullptr);
  EXPECT_EQ(slider->GetLightWidth(), 0.0f);
  EXPECT_FLOAT_EQ(slider->PlaceLight(0.4f), 0.4f);
  const float value = slider->GetValue();
  slider->OnMouseDown(TPoint(5, 5));  // no division by the width either
  EXPECT_EQ(slider->GetValue(), value);
}

TEST_F(ScreenTest, DragWindowGripsOnlyItsTopEdge) {
  Build("DragWindow{ name = 'd', x = 100, y = 100, w = 200, h = 200 }");
  auto* drag = Find<TGUI_DragWindow>("d");
  EXPECT_TRUE(drag->OnMouseDown(TPoint(50, 29)));
  EXPECT_TRUE(drag->IsDragging());
  EXPECT_TRUE(drag->OnMouseMove(TPoint(60, 39)));
  EXPECT_EQ(drag->GetRect().left, 110);
  EXPECT_EQ(drag->GetRect().top, 110);
  drag->OnMouseUp(TPoint(60, 39));
  EXPECT_FALSE(drag->OnMouseDown(TPoint(50, 30)));
  EXPECT_FALSE(drag->IsDragging());
}

TEST_F(ScreenTest, NameFieldKeepsItsOkButtonWithTheText) {
  Build("TextEdit{ name = 'name', label = 'hint', clearinitial = true, enablewindow = 'ok', w = 200, h = 30, length = 5 },"
        " ZRMenuButton{ name = 'ok', w = 50, h = 20 }");
  auto* edit = Find<TCustomTextEdit>("name");
  auto* ok = Find<TGUI_MenuButton>("ok");
  ASSERT_NE(edit, nullptr);
  ASSERT_NE(ok, nullptr);
  // The hint is no text of the field's: no key that types nothing makes it a name.
  EXPECT_EQ(edit->GetText(), TString(""));
  EXPECT_EQ(edit->GetHint(), TString("hint"));
  const struct {
    int key;
    uint8_t character;
  } nothingTyped[] = {{27, 27}, {mgkey::kLeft, 0}, {mgkey::kRight, 0}, {mgkey::kDelete, 0}, {9, 9}, {13, 13}, {0, 8}};
  for (const auto& k : nothingTyped) {
    if (k.key) edit->OnKeyDown(k.key, 0);
    if (k.character) edit->OnChar(k.character);
    EXPECT_EQ(edit->GetText(), TString("")) << k.key;
    EXPECT_FALSE(ok->IsEnabled()) << k.key;
  }
  ws->DoLuaString("gTyped = GetLabel('name')");
  EXPECT_EQ(Global("gTyped"), "");
  // The first letter replaces the hint.
  edit->OnChar('A');
  EXPECT_EQ(edit->GetText(), TString("A"));
  EXPECT_TRUE(ok->IsEnabled());
  // Digits and a leading blank are refused.
  edit->OnChar('7');
  EXPECT_EQ(edit->GetText(), TString("A"));
  // Delete empties the field: the button follows.
  edit->OnKeyDown(mgkey::kLeft, 0);
  edit->OnKeyDown(mgkey::kDelete, 0);
  EXPECT_EQ(edit->GetText(), TString(""));
  EXPECT_FALSE(ok->IsEnabled());
  edit->OnChar(' ');
  EXPECT_EQ(edit->GetText(), TString(""));
  // Paste keeps letters (and inner blanks) only and no more than the field takes.
  platform->Backend().clipboard = "x'y\nz 1wvut";
  edit->OnKeyDown('V', TPlatformEvent::kControl);
  EXPECT_EQ(edit->GetText(), TString("xyz w"));
  EXPECT_TRUE(ok->IsEnabled());
  // Backspace on the last letter disables the button.
  for (int i = 0; i < 5; ++i) edit->OnChar(8);
  EXPECT_EQ(edit->GetText(), TString(""));
  EXPECT_FALSE(ok->IsEnabled());
  // A disabled button ignores a press.
  EXPECT_FALSE(ok->OnMouseDown(TPoint(5, 5)));
  ws->DoLuaString("EnableButton('ok', true)");
  EXPECT_TRUE(ok->IsEnabled());
}

TEST(Credits, LineConversion) {
  struct Case {
    const char* line;
    const char* expected;
  };
  const Case cases[] = {
      {"[Design]", "<font color='ff8000ff' size='20'>Design</font>\n"},
      {"  {Ann Smith}\t", "<font color='ffffff' size='20'>Ann Smith</font>\n"},
      {"Ann|Bob", "\n"},
      {"   ", "\n"},
      {"", "\n"},
      {"plain text", "plain text\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(ConvertCreditsLine(c.line, "ff8000ff", 20), TString(c.expected)) << c.line;
  // A board too light for white text names the highlight's colour.
  EXPECT_EQ(ConvertCreditsLine("{Ann}", "ff8000ff", 20, "331a0dff"), TString("<font color='331a0dff' size='20'>Ann</font>\n"));
  EXPECT_EQ(CreditsColourHex(TVec4{1, 0.5f, 0, 1}), TString("ff7f00ff"));
  EXPECT_EQ(ReadCreditsText("no/such/file.txt", "ffffffff", 20), TString("\n"));
}

// A credits file saved with carriage returns shows the same lines as one without.
TEST_F(ScreenTest, CreditsReadTheSameLinesWithOrWithoutCarriageReturns) {
  const std::string lines[] = {"[Title]", "{Name}", "|", "last"};
  for (const char* end : {"\n", "\r\n"}) {
    std::ofstream out(folder / "credits.txt", std::ios::binary);
    for (const std::string& line : lines) out << line << end;
    out.close();
    EXPECT_EQ(ReadCreditsText(FixtureName("credits.txt"), "ff8000ff", 20),
              TString("\n<font color='ff8000ff' size='20'>Title</font>\n<font color='ffffff' size='20'>Name</font>\n"
                      "\nlast\n"))
        << (end[0] == '\r' ? "CR LF" : "LF");
  }
}

TEST_F(ScreenTest, CreditsScrollAndWrap) {
  const auto file = folder / "credits.txt";
  {
    std::ofstream out(file);
    out << "[Title]\n{Name}\n" << std::string(1500, 'a') << "\nlast";
  }
  Build("CreditsWindow{ name = 'c', w = 400, h = 300, speed = 100, file = '" + std::string(FixtureName("credits.txt").CStr()) + "' }");
  auto* credits = Find<TMOD_Credits>("c");
  ASSERT_NE(credits, nullptr);
  // The first empty line, four lines and the long line's rest as a fifth: 120 pixels of text,
  // and the window's height below them.
  EXPECT_EQ(credits->GetWrapDistance(), 300 + 20 * 6);
  EXPECT_EQ(credits->GetPosition(), 300.0f);
  const struct {
    uint32_t ms;
    float position;
  } steps[] = {
      {1000, 200.0f},   // the text's top at 200
      {3000, -100.0f},  // the last line still shows at the top
      {2000, -300.0f},  // gone: the board stands empty
      {1100, -410.0f},  // still empty, just short of the wrap distance
      {100, 300.0f},    // at the wrap distance: back to the bottom edge at once, one copy
      {500, 250.0f},
  };
  for (const auto& step : steps) {
    now += step.ms;
    credits->OnTaskAnimate();
    EXPECT_FLOAT_EQ(credits->GetPosition(), step.position) << step.ms;
  }
}

TEST_F(ScreenTest, AboutPagesRunToTheLastAndClose) {
  LoadStrings({{"aboutmovie0", "zero"}, {"aboutmovie1", "one"}, {"aboutmovie2", "two"}, {"aboutmovie3", "three"}});
  Build("AboutScreen{ name = 'about_movie', w = 1024, h = 768 }");
  auto* about = Find<TVLAboutMovieScreen>("about_movie");
  ASSERT_NE(about, nullptr);
  EXPECT_EQ(about->GetPage(), 0);
  EXPECT_EQ(about->GetPageText(), TString("zero"));
  auto tick = [&](int n) {
    for (int i = 0; i < n; ++i) {
      now += 16;
      about->OnTaskAnimate();
    }
  };
  tick(40);
  EXPECT_EQ(about->GetTextState(), TVLAboutMovieScreen::kStill);
  EXPECT_EQ(about->GetTextAlpha(), 1.0f);
  const char* pages[] = {"one", "two", "three"};
  for (const char* page : pages) {
    ws->DoLuaString("NextText()");
    tick(80);
    EXPECT_EQ(about->GetPageText(), TString(page));
  }
  EXPECT_TRUE(texts.empty());
  ws->DoLuaString("NextText()");
  tick(80);
  EXPECT_EQ(texts, (std::vector<std::string>{"CloseFade('about_movie','CloseWindow()');"}));
  EXPECT_EQ(about->GetPage(), 4);  // no later label was asked for
}

TEST_F(ScreenTest, AboutScreenWithoutPagesClosesOnceItExists) {
  for (bool withTable : {false, true}) {
    ClearTexts();
    if (withTable) LoadStrings({{"other", "x"}});
    Build("AboutScreen{ name = 'about_movie', w = 1024, h = 768 }");
    auto* about = Find<TVLAboutMovieScreen>("about_movie");
    ASSERT_NE(about, nullptr);
    now += 16;
    about->OnTaskAnimate();
    EXPECT_EQ(texts, (std::vector<std::string>{"CloseFade('about_movie','CloseWindow()');"})) << withTable;
    manager->PopModal();
    manager->DeleteQueuedWindows();
  }
}

}  // namespace
}  // namespace screentest
