// The overlay files the shipped levels name, read by the game's own readers: each reads without a
// complaint and gives the steps and pages the first level's play-through counts on.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "core/base/debuglog.h"
#include "game/play/overlays/tzrdialog.h"
#include "game/play/overlays/tzrtutorial.h"
#include "overlayfixture.h"

namespace overlaytest {
namespace {

std::string Shipped(const std::string& name) {
  std::ifstream in(std::string(MG_SOURCE_DIR) + "/assets/" + name, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class ShippedOverlayFiles : public OverlayTest {
 protected:
  // The shipped file under its own name in the test's asset folder.
  TString Copy(const std::string& name) {
    const std::string text = Shipped(name);
    EXPECT_FALSE(text.empty()) << name;
    return TString(File(name, text).c_str());
  }
  static void ExpectNoComplaint(const TDebugLogCapture& log, const std::string& name) {
    for (const std::string& line : log.Lines()) ADD_FAILURE() << name << ": " << line;
  }
};

TEST_F(ShippedOverlayFiles, TutorialStepsReadAsThePlayThroughUsesThem) {
  const struct {
    const char* file;
    ETutorialStepType type;
    const char* value;
    bool question;
  } cases[] = {
      {"levels/level1/tut_start.txt", TYPE_NONE, "", true},
      {"levels/level1/tut_coins.txt", TYPE_CLICK_OBJ, "coin1", false},
      {"levels/level1/tut_photo.txt", TYPE_TIME, "2500", false},
      {"levels/level1/tut_bug.txt", TYPE_TIME, "2500", false},
  };
  for (const auto& c : cases) {
    TZRTutorial tutorial;
    tutorial.SetHost(host);
    tutorial.BuildWindow();
    const TString name = Copy(c.file);
    TDebugLogCapture log;
    tutorial.Load(name);
    ExpectNoComplaint(log, c.file);
    EXPECT_EQ(tutorial.GetStep().type, c.type) << c.file;
    EXPECT_STREQ(tutorial.GetStep().value.CStr(), c.value) << c.file;
    EXPECT_EQ(tutorial.GetStep().question, c.question) << c.file;
  }
  // The coin step points its arrow at the coin it asks for.
  TZRTutorial coins;
  coins.SetHost(host);
  coins.Load(Copy("levels/level1/tut_coins.txt"));
  EXPECT_EQ(coins.GetStep().arrowX, 200);
  EXPECT_EQ(coins.GetStep().arrowY, 582);
}

TEST_F(ShippedOverlayFiles, ConversationsReadInBothForms) {
  const struct {
    const char* file;
    size_t items;
  } cases[] = {
      {"levels/level1/butler.xml", 2},
      {"levels/level1/photo.cfg", 1},
      {"levels/level1/thanks.cfg", 1},
      {"levels/level1/end.cfg", 1},
      {"levels/level2/arrival.cfg", 1},
      {"levels/level2/end.cfg", 1},
      {"levels/dialogs/dialog_hint.cfg", 1},
      {"levels/dialogs/dialog_calling.cfg", 0},
      {"levels/dialogs/dialog_phone.cfg", 0},
  };
  for (const auto& c : cases) {
    TZRDialog dialog;
    dialog.SetHost(host);
    dialog.BuildWindow();
    const TString name = Copy(c.file);
    TDebugLogCapture log;
    const bool xml = name.Find(".xml") >= 0;
    if (xml)
      dialog.LoadXml(name);
    else
      dialog.LoadText(name);
    ExpectNoComplaint(log, c.file);
    const size_t items = xml ? dialog.GetPages().size() : dialog.GetLines().size();
    if (c.items > 0)
      EXPECT_EQ(items, c.items) << c.file;
    else
      EXPECT_GT(items, 0u) << c.file;
  }
  // The butler's first page speaks; its voice starts with the page.
  TZRDialog butler;
  butler.SetHost(host);
  butler.BuildWindow();
  butler.StartDialog(Copy("levels/level1/butler.xml"), 0, false);
  EXPECT_TRUE(butler.IsOpen());
  EXPECT_TRUE(sound.Playing("audio/voice/level1_butler1.ogg"));
}

}  // namespace
}  // namespace overlaytest
