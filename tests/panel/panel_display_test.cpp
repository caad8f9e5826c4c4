// The game's panel on the headless display: hit boxes from real images, the hint and its
// statistics, the base panel's telephone keypad, greyscale on a short snapshot, and golden frames
// of the three modes.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <iterator>
#include <string>
#include <vector>

#include "core/base/tasset.h"
#include "core/base/ttask.h"
#include "core/render/tfontcache.h"
#include "core/render/tminivecfont.h"
#include "core/render/trenderer.h"
#include "core/render/trenderertext.h"
#include "core/render/ttextlayout.h"
#include "game/play/panel/tvlgameinterface.h"
#include "game/play/panel/tvlgameinterfacestatecamera.h"
#include "game/play/panel/tvlgameinterfacestatetask.h"
#include "game/play/panel/tzrgameinterfacestatephone.h"
#include "panelfixture.h"
#include "tests/support/golden.h"
#include "tests/win32/display_fixture.h"
#include "win32/dxdisplayhandler.h"
#include "win32/dxtexturedata.h"

namespace paneltest {
namespace {

using animfixture::MakePng;

// A picture of one colour with a darker one-pixel border, so golden frames show where each sits.
animfixture::Bytes Box(uint32_t w, uint32_t h, uint32_t argb) {
  std::vector<uint32_t> pixels(size_t(w) * h, argb);
  // The border halves each colour channel and keeps alpha. Shifting the whole word moves a bit of
  // each channel into its neighbour, and the mask clears it: 0xFF503C28 gets a border of
  // 0xFF281E14.
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x)
      if (x == 0 || y == 0 || x + 1 == w || y + 1 == h) pixels[size_t(y) * w + x] = (argb & 0xFF000000u) | ((argb >> 1) & 0x7F7F7Fu);
  return MakePng(w, h, pixels);
}

// SetUp has a fixed order: pictures are registered before the display opens, fonts go in before
// the text renderer is installed, and the rooms load last. Tests then click at screen positions on
// the 1024 by 768 picture or compare the panel's strip of it.
class PanelDisplayTest : public displaytest::TextDisplayTest, public PanelFixture {
 protected:
  void SetUp() override {
    TextDisplayTest::SetUp();
    struct Image {
      const char* name;
      // The sizes matter beyond looks, because hit boxes are taken from the pictures: the 60 by 60
      // hint button reaches 30 pixels from its centre.
      uint32_t w, h, argb;
    } images[] = {
        {"assets/interface/Back.png", 180, 768, 0xFF503C28u},
        {"assets/interface/Back_00.png", 180, 90, 0xFF3C2C1Eu},
        {"assets/interface/Back_01.png", 180, 220, 0xFF3C2C1Eu},
        {"assets/interface/buttons/hint.png", 60, 60, 0xFFE0C040u},
        {"assets/interface/buttons/notebook_small.png", 40, 40, 0xFF806040u},
        {"assets/interface/buttons/notebook_small_light.png", 40, 40, 0xFFC09060u},
        {"assets/interface/buttons/camera.png", 40, 40, 0xFF406080u},
        {"assets/interface/buttons/camera_light.png", 40, 40, 0xFF6090C0u},
        {"assets/interface/buttons/ear.png", 40, 40, 0xFF604080u},
        {"assets/interface/buttons/ear_light.png", 40, 40, 0xFF9060C0u},
        {"assets/interface/buttons/menu_light.png", 120, 40, 0xFF705030u},
        {"assets/interface/buttons/circle.png", 48, 48, 0x80FFFFFFu},
        {"assets/interface/notebook.png", 170, 420, 0xFFF0E8D0u},
        {"assets/interface/film.png", 150, 104, 0xFF202020u},
        {"assets/interface/photo_mark.png", 24, 24, 0xFF20C020u},
        {"assets/interface/int_bug.png", 16, 16, 0xFFC02020u},
        {"assets/interface/int_phone_12.png", 160, 40, 0xFF304050u},
        {"assets/interface/int_phone_15.png", 160, 30, 0xFF60A060u},
        {"assets/interface/int_phone_13.png", 50, 30, 0xFFA04040u},
        {"assets/interface/int_phone_13_.png", 50, 30, 0xFFC06060u},
        {"assets/interface/int_phone_14.png", 80, 30, 0xFF40A040u},
        {"assets/interface/int_phone_14_.png", 80, 30, 0xFF60C060u},
    };
    for (const Image& i : images) files.Add(i.name, Box(i.w, i.h, i.argb));
    // The twelve keypad keys are numbered 00 to 11 with a leading zero, and each has a second,
    // lighter picture whose name ends in an underscore.
    for (int k = 0; k < 12; ++k) {
      const std::string base = "assets/interface/int_phone_" + std::string(k < 10 ? "0" : "") + std::to_string(k);
      files.Add(base + ".png", Box(50, 36, 0xFF707070u));
      files.Add(base + "_.png", Box(50, 36, 0xFF909090u));
    }
    ASSERT_TRUE(Display(1024, 768, false));
    // The committed asset font under the names the panel asks for.
    const std::vector<uint8_t> data = AssetFontData();
    ASSERT_GT(data.size(), 1000u);
    // One font serves under both names, so text looks the same whichever of them is asked for.
    for (const char* name : {"fonts/arial.mvec", "fonts/georgia.mvec"}) fonts.Insert(name, TMiniVecFont::Parse(data));
    ASSERT_TRUE(InstallRendererText());
    LoadRooms();
  }

  // Only the position is filled in; the rest of the event keeps its defaults.
  TPlatformEvent At(int x, int y) {
    TPlatformEvent e;
    e.x = x;
    e.y = y;
    return e;
  }

  // The panel's area of one presented frame, drawn over a plain play field.
  std::vector<uint32_t> PanelFrame(TZRGameInterface& panel) {
    TRenderer* r = Renderer();
    // EXPECT rather than ASSERT, since ASSERT returns without a value and cannot be used in a
    // function that returns one.
    EXPECT_TRUE(r->BeginDraw(false));
    if (r->Begin2d()) {
      // A known colour under the panel keeps its see-through parts the same from run to run.
      r->FillRect(TRect(0, 0, 1024, 768), TVec4(0.2f, 0.3f, 0.2f, 1), TRenderTextureRef());
      r->End2d();
    }
    panel.Draw();
    r->EndDraw(true);
    // Read after EndDraw, because it is the presented picture that is wanted and not the one being
    // drawn.
    const pdx::Frame desktop = presenter.LastFrame();
    const TPoint origin = Handler()->GetDisplayOrigin();
    std::vector<uint32_t> crop(size_t(180) * 768);
    // The panel is the rightmost strip, 844 + 180 = 1024, shifted by where the display sits on the
    // desktop. Alpha is forced to opaque so that comparisons depend on colour alone.
    for (int y = 0; y < 768; ++y)
      for (int x = 0; x < 180; ++x)
        crop[size_t(y) * 180 + size_t(x)] = desktop.At(uint32_t(origin.x + 844 + x), uint32_t(origin.y + y)) | 0xFF000000u;
    return crop;
  }

  using PanelFixture::now;
};

TEST_F(PanelDisplayTest, HintIsUsedOncePerRechargeWithItsStatistics) {
  TVLGameInterface panel(level);
  panel.Load(0);
  panel.Load(1);
  panel.SelectState(0);
  panel.Update(0.01f);
  ASSERT_EQ(panel.HitTestButtons(892, 68), 0);
  // The button is 60 wide and its half is 30, so a point exactly 30 from the centre is already
  // outside.
  EXPECT_EQ(panel.HitTestButtons(892 + 30, 68), -1) << "strict halves";
  now += 5000;
  // During a conversation the button is there but gives no hint and spends no charge.
  dialogOpen = true;
  panel.OnMouseDown(At(892, 68));
  EXPECT_EQ(level.GetStat("HintsUsed"), TString("0"));
  EXPECT_EQ(panel.Button(0).enabledMark, 1);
  dialogOpen = false;
  panel.OnMouseDown(At(892, 68));
  EXPECT_EQ(level.GetStat("HintsUsed"), TString("1"));
  // The statistic is measured from a clock value of 1000, so 1000 is taken off the present time.
  EXPECT_EQ(level.GetStat("FirstHintTime"), TString::Format("%u", now - 1000));
  EXPECT_EQ(panel.Button(0).enabledMark, 0);
  // During the recharge a click does nothing, and hovering plays nothing.
  effects.clear();
  // The mouse is already over the button, but a button without its enabled mark neither sounds nor
  // reacts.
  panel.OnMouseMove(At(892, 68));
  panel.OnMouseDown(At(892, 68));
  EXPECT_EQ(level.GetStat("HintsUsed"), TString("1"));
  EXPECT_TRUE(effects.empty());
  // The recharge ends on reaching its length: 7999 ms is too early, 8000 ms restores the button.
  // An Update is needed each time, as that is where the mark is set again.
  now += 7999;
  panel.Update(0.01f);
  EXPECT_EQ(panel.Button(0).enabledMark, 0);
  now += 1;
  panel.Update(0.01f);
  EXPECT_EQ(panel.Button(0).enabledMark, 1) << "level 1 recharges in 8 s";
  panel.OnMouseDown(At(892, 68));
  EXPECT_EQ(level.GetStat("HintsUsed"), TString("2"));
  // The clock has moved 8000 ms since the first hint, so taking that off gives the same figure as
  // before the second one.
  EXPECT_EQ(level.GetStat("FirstHintTime"), TString::Format("%u", now - 8000 - 1000)) << "only the first hint's time";
  // The menu button opens the pause window with its own sound; mode buttons do nothing.
  effects.clear();
  panel.OnMouseDown(At(937, 736));
  EXPECT_EQ(pauses, 1);
  EXPECT_EQ(effects, std::vector<std::string>{"audio/sfx/menu_click.ogg"});
  panel.OnMouseDown(At(panel.Button(2).centreX, panel.Button(2).centreY));
  // Half a second is longer than a state takes to fade out, so a switch, had one begun, would show
  // in CurrentState.
  Step(panel, 0.5f);
  EXPECT_EQ(panel.CurrentState(), 0);
}

TEST_F(PanelDisplayTest, KeypadDialsAtMostTwelveBytesAndTheCallOpensThePhoneConversation) {
  TZRGameInterface panel(level);
  panel.Load(0);
  panel.Load(1);
  // State 2 of the base panel is the telephone; the cast gives the test its keys and display.
  auto phone = std::dynamic_pointer_cast<TZRGameInterfaceStatePhone>(panel.GetState(2));
  ASSERT_TRUE(phone);
  auto press = [&](int key) {
    const TZRHudButton& k = phone->Key(key);
    phone->OnMouseDown(At(k.centreX, k.centreY));
  };
  // Key indices start at 0 for the digit 1. Keys 0, 1, 2 give 123, delete leaves 12, and key 3
  // adds 4: 124.
  press(0);
  press(1);
  press(2);
  press(TZRGameInterfaceStatePhone::kDeleteKey);
  press(3);
  EXPECT_EQ(phone->DisplayText(), TString("124"));
  // Key 10 dials 0. Of these twelve presses nine fit after 124, and the other three are dropped at
  // the limit of twelve.
  for (int i = 0; i < 12; ++i) press(10);
  EXPECT_EQ(phone->DisplayText().Length(), 12);
  EXPECT_EQ(phone->DisplayText(), TString("124000000000"));
  EXPECT_EQ(effects.back(), "audio/sfx/number0.ogg");
  // The channel is marked busy before the call key is pressed, so that the call sound counts as
  // playing from the start.
  busyChannels.insert(nextChannel);
  press(TZRGameInterfaceStatePhone::kCallKey);
  EXPECT_EQ(panel.DialledNumber(), TString("124000000000"));
  EXPECT_EQ(phone->CallChannel(), nextChannel);
  // The 0.6 s bring the call level to its full 1, which shows that the sound alone is holding the
  // conversation back afterwards.
  for (int i = 0; i < 60; ++i) phone->Update(0.01f);
  EXPECT_FLOAT_EQ(phone->CallLevel(), 1.0f);
  EXPECT_TRUE(dialogs.empty()) << "the call sound still plays";
  busyChannels.clear();
  phone->Update(0.01f);
  EXPECT_EQ(dialogs, std::vector<std::string>{"assets/levels/dialogs/dialog_phone.cfg"});
  EXPECT_EQ(phone->DisplayText(), TString(""));
  // During a mini-game the display is cleared but no conversation starts.
  press(4);
  // A mini-game that is only half faded in already blocks the conversation. The channel is free
  // this time, so the sound is not what stops it.
  miniGameFade = 0.5f;
  press(TZRGameInterfaceStatePhone::kCallKey);
  for (int i = 0; i < 60; ++i) phone->Update(0.01f);
  // The one entry is the conversation opened by the first call.
  EXPECT_EQ(dialogs.size(), 1u);
  EXPECT_EQ(phone->DisplayText(), TString(""));
  // Keys take no input while a tutorial step shows.
  tutorialActive = true;
  press(5);
  EXPECT_EQ(phone->DisplayText(), TString(""));
}

TEST_F(PanelDisplayTest, TheCallWaitsForItsOwnSoundNotForALaterOneOnTheSameChannel) {
  std::map<int, uint32_t> starts;
  // Each effect goes to the same channel and raises its start count, which lets the test tell two
  // sounds on one channel apart.
  level.Host().panelServices.playEffect = [&](const TString& name) {
    effects.push_back(name.CStr());
    ++starts[nextChannel];
    return nextChannel;
  };
  level.Host().panelServices.channelStarts = [&](int channel) { return starts[channel]; };
  TZRGameInterface panel(level);
  panel.Load(0);
  panel.Load(1);
  auto phone = std::dynamic_pointer_cast<TZRGameInterfaceStatePhone>(panel.GetState(2));
  ASSERT_TRUE(phone);
  const TZRHudButton& call = phone->Key(TZRGameInterfaceStatePhone::kCallKey);
  // The channel stays busy to the end of this test. Waiting for it to fall silent would never
  // finish; the call can only end by noticing that the start count has changed.
  busyChannels.insert(nextChannel);
  phone->OnMouseDown(At(call.centreX, call.centreY));
  for (int i = 0; i < 60; ++i) phone->Update(0.01f);
  EXPECT_TRUE(dialogs.empty()) << "the call sound still plays";
  // The call sound ends and another effect takes the channel at once.
  level.Host().panelServices.playEffect(TString("audio/sfx/getabutton.ogg"));
  // The count has risen since the call sound began, so that sound is over even though the channel
  // is still busy.
  phone->Update(0.01f);
  EXPECT_EQ(dialogs, std::vector<std::string>{"assets/levels/dialogs/dialog_phone.cfg"});
}

TEST_F(PanelDisplayTest, ANotebookLineTooLongForThePageIsSetSmallerNotCut) {
  // A task's label is looked up under the level's name, an underscore and the task's name. A task
  // without such a string gets no line.
  strings["paneltest_Report"] = "Report to the butler";
  strings["paneltest_Long"] = "Report everything you saw to the butler in the hall";
  strings["paneltest_Key"] = "Find the key";
  const int report = AddTask("Report", kTaskNone, kTaskArmed);
  const int key = AddTask("Key", kTaskNone, kTaskArmed);
  AddObject("butler", "hall", 120, 420, report);
  AddObject("key", "hall", 520, 470, key);
  AddObject("letter", "hall", 300, 300, AddTask("Long", kTaskNone, kTaskArmed));
  TVL_GameInterfaceStateTask notebook(level);
  notebook.Init();
  Step(notebook, 3.0f);
  ASSERT_EQ(notebook.Lines().size(), 3u);
  std::vector<SNoteLine> lines = notebook.Lines();
  const int width = notebook.LineWidth();
  // This comes to 152 pixels: the page starts at 846 and is 170 wide, 6 are kept free at its right
  // edge, and the text starts at 858.
  EXPECT_EQ(width, 846 + 170 - 6 - 858) << "to the page's right edge, less a margin";
  // FitLine returns the point size it settled on. The line stays whole in one row, just smaller.
  EXPECT_LT(notebook.FitLine(lines[0]), TVL_GameInterfaceStateTask::kLinePointSize);
  EXPECT_EQ(lines[0].layout->GetLineCount(), 1);
  EXPECT_LE(lines[0].layout->GetExtents(1.0f).right, width);
  EXPECT_EQ(notebook.FitLine(lines[1]), TVL_GameInterfaceStateTask::kLinePointSize) << "a short line keeps its size";
  // Too long even at the smallest size: it wraps, and both lines fit the row's height.
  EXPECT_EQ(notebook.FitLine(lines[2]), TVL_GameInterfaceStateTask::kSmallestLinePointSize);
  EXPECT_EQ(lines[2].layout->GetLineCount(), 2);
  EXPECT_LE(lines[2].layout->GetTotalHeight(), 36);
  EXPECT_LE(lines[2].layout->GetExtents(1.0f).right, width);
  notebook.Release();
}

// Exposes the snapshot so a test can hand in a surface of its own size.
class GreyCamera : public TVL_GameInterfaceStateCamera {
 public:
  using TVL_GameInterfaceStateCamera::TVL_GameInterfaceStateCamera;
  // Puts a small texture where the camera would otherwise hold its own snapshot, so MakeGreyscale
  // has to go by that texture's size.
  void SetTarget(const TTextureRef& t) { targetSnapshot_ = t; }
};

TEST_F(PanelDisplayTest, GreyscaleCoversTheSnapshotsOwnRowsOnly) {
  GreyCamera camera(level);
  TTextureRef target = TTexture::CreateRenderTarget(64, 32, true);
  ASSERT_TRUE(target);
  uint32_t* p = nullptr;
  int pitch = 0;
  ASSERT_TRUE(target->Lock(&p, &pitch));
  int w = 0, h = 0;
  // The surface may be larger than the 64 by 32 asked for, so the filling and the checks use its
  // real size.
  target->GetSurfaceSize(&w, &h);
  ASSERT_LT(h, 1024);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) p[size_t(y) * size_t(pitch) + size_t(x)] = 0x80FF8040u;
  // Unlocked before MakeGreyscale runs, and locked again afterwards with pointer and pitch fetched
  // anew. The pitch is used here as a count of pixels, not bytes.
  target->Unlock();
  camera.SetTarget(target);
  camera.MakeGreyscale();
  ASSERT_TRUE(target->Lock(&p, &pitch));
  // Red is 0xFF, green 0x80 and blue 0x40: (7552 + 7650 + 704) / 100 = 159, or 0x9F. Each pixel
  // becomes 0xFF9F9F9F, with its alpha of 0x80 made opaque.
  const uint32_t grey = (59u * 0x80 + 30u * 0xFF + 11u * 0x40) / 100u;
  EXPECT_EQ(p[0], 0xFF000000u | grey * 0x010101u);
  // The last pixel of the last row shows that the work reaches the end of the surface.
  EXPECT_EQ(p[size_t(h - 1) * size_t(pitch) + size_t(w - 1)], 0xFF000000u | grey * 0x010101u);
  target->Unlock();
}

TEST_F(PanelDisplayTest, ABugFrameWhoseObjectsFirstClickNamesNoTaskDrawsWithoutItsIcon) {
  const int bug = AddTask("TrigBugVase", kTaskShowBug, kTaskArmed, "bug1");
  const int vase = AddObject("vase", "hall", 760, 600, bug);
  // The first click names a task the level lacks; the bug's own task comes second.
  auto& clicks = level.Objects().Objects()[size_t(vase)].mouseClick;
  // Put in front of the existing click, so a lookup that trusts the first entry meets a task index
  // of -1.
  clicks.insert(clicks.begin(), SObjectAction{"NoSuchTask", -1});
  AddObject("bug1", "hall", 780, 560, -1);
  TVL_GameInterfaceStateBugs bugs(level);
  bugs.Init();
  // Half a second lets the new frame finish appearing, from state 1 to state 2, before the object
  // is found.
  Step(bugs, 0.5f);
  ASSERT_EQ(bugs.Frame(0).state, 2);
  level.Objects().Objects()[size_t(vase)].active = 0;  // found
  bugs.Update(0.01f);
  ASSERT_EQ(bugs.Frame(0).state, 3);
  TRenderer* r = Renderer();
  ASSERT_TRUE(r->BeginDraw(false));
  // Nothing is compared: drawing the done frame has to get through without a valid task behind the
  // first click.
  bugs.Draw(1.0f);
  r->EndDraw(true);
  bugs.Release();
}

TEST_F(PanelDisplayTest, GoldenFramesOfTheThreeModes) {
  strings["menu"] = "Menu";
  strings["paneltest_Coins"] = "Find the coins";
  strings["paneltest_Key"] = "Find the key";
  const int coins = AddTask("Coins", kTaskNone, kTaskArmed);
  const int key = AddTask("Key", kTaskNone, kTaskArmed);
  AddObject("coin1", "hall", 200, 640, coins);
  AddObject("coin2", "hall", 700, 180, coins);
  // The key lies in another room than the one shown, so the picture holds a grey line as well as a
  // black one.
  AddObject("key", "desk", 520, 470, key);
  TVLGameInterface panel(level);
  panel.Load(0);
  panel.Load(1);
  panel.SelectState(0);
  // Fades and new lines must have settled first, or the golden frame would depend on the exact
  // moment it was taken.
  Step(panel, 1.0f);
  EXPECT_TRUE(testsupport::MatchesGolden("panel_notebook", 180, 768, PanelFrame(panel)));

  const int shot = AddTask("Photo", kTaskShot, kTaskArmed);
  AddObject("painting", "hall", 420, 150, shot);
  AddObject("vase", "hall", 760, 600, shot);
  panel.SelectState(1);
  // The 1.5 s cover the old mode's fade-out, the new one's fade-in, the turning dial and the film
  // frames appearing.
  Step(panel, 1.5f);
  ASSERT_EQ(panel.CurrentState(), 1);
  EXPECT_TRUE(testsupport::MatchesGolden("panel_camera", 180, 768, PanelFrame(panel)));

  // With the photo task done, the show-bug task added next is what fills the bugs film.
  level.Logic().TaskAt(shot).state = kTaskDone;
  const int bug = AddTask("ShowBug1", kTaskShowBug, kTaskArmed, "bugmark");
  AddObject("lamp", "hall", 300, 300, bug);
  AddObject("bugmark", "hall", 318, 327, -1);
  panel.SelectState(3);
  Step(panel, 1.5f);
  ASSERT_EQ(panel.CurrentState(), 3);
  // Objects are numbered in the order they were added: coin1 0, coin2 1, key 2, painting 3, vase
  // 4, lamp 5. Adding one earlier in this test shifts this index.
  level.Objects().Objects()[5].active = 0;  // the bug is found: its frame shows the icon
  Step(panel, 0.5f);
  EXPECT_TRUE(testsupport::MatchesGolden("panel_bugs", 180, 768, PanelFrame(panel)));
}

// A notebook standing still sends the same picture frame after frame, and its lines are neither
// laid out nor built into spans again.
TEST_F(PanelDisplayTest, AStandingNotebookLaysNothingOutAgain) {
  strings["paneltest_Coins"] = "Find the coins";
  strings["paneltest_Key"] = "Find the key";
  const int coins = AddTask("Coins", kTaskNone, kTaskArmed);
  AddObject("coin1", "hall", 200, 640, coins);
  AddObject("coin2", "hall", 700, 180, coins);
  AddObject("key", "hall", 520, 470, AddTask("Key", kTaskNone, kTaskArmed));
  TVLGameInterface panel(level);
  panel.Load(0);
  panel.Load(1);
  panel.SelectState(0);
  Step(panel, 3.0f);
  auto notebook = std::dynamic_pointer_cast<TVL_GameInterfaceStateTask>(panel.GetState(0));
  ASSERT_TRUE(notebook);
  ASSERT_EQ(notebook->Lines().size(), 2u);
  // Drawn before the counters are read, because the first drawing may itself still lay text out
  // and build spans.
  const std::vector<uint32_t> first = PanelFrame(panel);
  // Two numbers per line, layouts and then span builds, so entries 0 and 1 belong to the coins and
  // 2 and 3 to the key. A line without a layout gives -1.
  auto counts = [&] {
    std::vector<int> out;
    for (const SNoteLine& line : notebook->Lines()) {
      out.push_back(line.layout ? line.layout->GetLayoutCount() : -1);
      out.push_back(line.layout ? line.layout->GetSpanBuilds() : -1);
    }
    return out;
  };
  const std::vector<int> before = counts();
  Step(panel, 0.1f);
  EXPECT_EQ(PanelFrame(panel), first);
  EXPECT_EQ(counts(), before);
  // One coin found: that line's count goes and it is laid out again.
  level.Objects().Objects()[0].active = 0;
  // With one coin left the text changes from "Find the coins x2" to "Find the coins", and a
  // changed text needs a new layout.
  Step(panel, 0.1f);
  PanelFrame(panel);
  const std::vector<int> after = counts();
  EXPECT_GT(after[0], before[0]);
  EXPECT_EQ(after[2], before[2]) << "the other line stays";
}

}  // namespace
}  // namespace paneltest
