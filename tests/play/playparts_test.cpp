// The play as the game's main function runs it: one level owned by the play, reached by the screens
// through the flow's host, outliving the play only as long as a play field still holds it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/ui/twindow.h"
#include "game/play/level/overlaybinding.h"
#include "game/play/level/tzrlevel.h"
#include "game/play/overlays/tzrdialog.h"
#include "game/play/playparts.h"
#include "game/shell/main/gamemain.h"
#include "game/shell/screens/screenflow.h"

namespace {

TEST(PlayParts, TheLevelLivesWithThePlayAndThePlayFieldsLeftOpen)
{
  TZRGameParts parts;
  auto flow = std::make_shared<TZRScreenFlow>();
  const TZRLevelSource running = InstallPlayParts(parts, flow);
  EXPECT_EQ(running(), nullptr);
  EXPECT_EQ(flow->MakePlayField(), nullptr) << "no play, no play field";

  std::shared_ptr<void> play = parts.startPlay();
  TZRLevel* level = running();
  ASSERT_NE(level, nullptr);
  EXPECT_EQ(level->GetStat("CompletedYN"), "N") << "the game's level reports its statistics";
  ASSERT_NE(level->dialog, nullptr) << "the overlays are made with the play";
  EXPECT_TRUE(level->Host().sceneWaitsForIntro);
  ASSERT_TRUE(level->Host().startNextLevel) << "the level calls the flow back";
  std::unique_ptr<TWindow> field = flow->MakePlayField();
  ASSERT_NE(field, nullptr);

  // The framework deletes an open play field only after the play has gone.
  parts.endPlay();
  play.reset();
  EXPECT_EQ(running(), level) << "the open play field keeps the level";
  parts.releaseStatics();
  EXPECT_EQ(level->dialog, nullptr) << "what the level holds of the framework goes with the statics";
  EXPECT_FALSE(level->Host().startNextLevel);
  EXPECT_EQ(flow->MakePlayField(), nullptr);
  field.reset();
  EXPECT_EQ(running(), nullptr);
}

// The overlays' host is the level's: each hook asks the level's one host when called, and answers as
// the overlays expect when that host has nothing to say.
TEST(PlayParts, TheOverlaysHostIsTheLevelsHost)
{
  TZRLevel level;
  BindLevelOverlays(level);
  const TZROverlayHost host = LevelOverlayHost(level);
  EXPECT_EQ(host.Now(), 0u);
  EXPECT_EQ(host.Text("title"), TString("#####"));
  EXPECT_EQ(host.PlayEffect("ring.ogg"), kNoSound);
  EXPECT_EQ(host.TutorialFlag(), 1) << "without a profile the tutorial runs";
  EXPECT_FALSE(host.ConversationOpen());
  EXPECT_FALSE(host.InCloseUp()) << "no rooms: no close-up";

  std::vector<std::string> seen;
  SPlayHost& h = level.Host();
  h.now = [] { return 1234u; };
  h.getString = [](const TString& label) { return TString::Concat("text of ", label.CStr()); };
  h.playSound = [&](const TString& name) {
    seen.push_back(std::string("play ") + name.CStr());
    return TZRSoundId(7);
  };
  h.stopSound = [&](TZRSoundId id) { seen.push_back("stop " + std::to_string(id)); };
  h.playAmbience = [&](const TString& name, int loop) { seen.push_back(std::string("ambience ") + name.CStr() + (loop ? " loop" : "")); };
  h.selectCursor = [&](int slot) { seen.push_back("cursor " + std::to_string(slot)); };
  h.tutorialFlag = [] { return 0; };
  h.setTutorialFlag = [&](int flag) { seen.push_back("flag " + std::to_string(flag)); };
  EXPECT_EQ(host.Now(), 1234u);
  EXPECT_EQ(host.Text("title"), TString("text of title"));
  EXPECT_EQ(host.PlayEffect("ring.ogg"), 7);
  host.StopSound(7);
  host.PlayAmbience("wind.ogg", true);
  host.SelectCursor(3);
  EXPECT_EQ(host.TutorialFlag(), 0);
  host.SetTutorialFlag(1);
  EXPECT_EQ(seen, (std::vector<std::string>{"play ring.ogg", "stop 7", "ambience wind.ogg loop", "cursor 3", "flag 1"}));
  ReleaseLevelOverlays(level);
}

}  // namespace
