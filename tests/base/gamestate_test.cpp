// Tests of the game-state blackboard: handler chains, counting states and the mute fall-back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/base/tgamestate.h"
#include "core/base/tmastervolume.h"

namespace {

// A handler that logs what it is offered and answers as configured.
class TScriptedHandler : public TGameStateHandler {
 public:
  TScriptedHandler(std::vector<std::string>& log, std::string tag) : m_log(log), m_tag(std::move(tag)) {}
  // The log must outlive the handler, since deletion writes to it too.
  ~TScriptedHandler() override { m_log.push_back(m_tag + ":deleted"); }

  // Logs before answering, so an offer shows up in the log whether or not the handler takes it.
  bool OnStateChanged(const char* name, const char* value) override {
    m_log.push_back(m_tag + ":" + name + "=" + value);
    return takes;
  }
  // Changes the answer for the name "answered" and passes other values through. The result points
  // into m_answer, so it holds until this handler answers that name again. Nothing is logged here,
  // which lets tests call GetState without disturbing the expected log.
  const char* QueryState(const char* name, const char* value) override {
    if (suffix.empty() || std::string(name) != "answered") return value;
    m_answer = std::string(value) + suffix;
    return m_answer.c_str();
  }
  bool IsRestartRequested() override { return Asked("restart", restart); }
  bool IsJumpToMenuRequested() override { return Asked("menu", menu); }
  bool IsGameMuted() override { return Asked("muted", muted); }
  bool IsInHostBreak() override { return Asked("break", inBreak); }

  bool takes = false;
  bool restart = false, menu = false, muted = false, inBreak = false;
  std::string suffix;

 private:
  // The question is logged even when the answer is false, so the log shows how far down the chain
  // a query went.
  bool Asked(const char* what, bool answer) {
    m_log.push_back(m_tag + ":" + what + "?");
    return answer;
  }
  std::vector<std::string>& m_log;
  std::string m_tag;
  std::string m_answer;
};

// Stands in for the real volume. The counter moves only in SetMasterVolume, so a test can assign
// the volume directly and still count the calls made by the state.
class TFakeVolume : public TMasterVolume {
 public:
  float GetMasterVolume() const override { return volume; }
  void SetMasterVolume(float v) override {
    volume = v;
    ++sets;
  }
  float volume = 0.75f;
  int sets = 0;
};

class GameStateTest : public ::testing::Test {
 protected:
  void SetUp() override { SetMasterVolumeControl(&m_volume); }
  void TearDown() override {
    // Deleting the state deletes its handlers, and these write to m_log, so it has to happen here
    // while the members of the fixture still exist.
    DeleteGameState();
    SetMasterVolumeControl(nullptr);
    SetGameStateAvailability({});
    SetGameStateCreatedHook({});
  }

  // Creates the state first, so that there is one to take the handler. The state owns the handler
  // from then on: the returned pointer is good until DeleteGameState, and the test must not delete
  // it.
  TScriptedHandler* Add(const char* tag) {
    GetGameState();
    auto* handler = new TScriptedHandler(m_log, tag);
    AddGameStateHandler(handler);
    return handler;
  }

  // Creates the state when there is none. The pointer is not checked, so this must not be used
  // while an availability function answers false.
  TGameState& State() { return *GetGameState(); }

  std::vector<std::string> m_log;
  TFakeVolume m_volume;
};

TEST_F(GameStateTest, UnsetNameReadsEmptyAndValuesAreStoredWithoutHandlers) {
  EXPECT_EQ(State().GetState("level"), TString(""));
  State().SetState("level", "3");
  State().SetStateInt("sublevel", -12);
  EXPECT_EQ(State().GetState("level"), TString("3"));
  EXPECT_EQ(State().GetState("sublevel"), TString("-12"));
}

TEST_F(GameStateTest, FirstHandlerThatTakesAChangeEndsTheOffering) {
  TScriptedHandler* first = Add("a");
  Add("b");
  State().SetState("score", "10");
  // With this set, "20" stops at the first handler, so the log has no b:score=20.
  first->takes = true;
  State().SetState("score", "20");
  EXPECT_EQ(m_log, (std::vector<std::string>{"a:score=10", "b:score=10", "a:score=20"}));
  // Taken or not, the value is stored.
  EXPECT_EQ(State().GetStoredState("score"), TString("20"));
}

// The second handler gets the first one's answer, not the stored value: v becomes v+a, then v+a+b.
TEST_F(GameStateTest, AnswersAreReplacedInOrderWithoutChangingTheStoredValue) {
  Add("a")->suffix = "+a";
  Add("b")->suffix = "+b";
  State().SetState("answered", "v");
  EXPECT_EQ(State().GetState("answered"), TString("v+a+b"));
  EXPECT_EQ(State().GetStoredState("answered"), TString("v"));
  EXPECT_EQ(State().GetState("other"), TString(""));
}

TEST_F(GameStateTest, FirstTrueAnswerWinsAndLaterHandlersAreNotAsked) {
  TScriptedHandler* a = Add("a");
  TScriptedHandler* b = Add("b");
  // Just the second handler says yes, so a "no" from the first has to pass the question on. Once
  // both say yes, further down, the log shows the first one alone.
  b->restart = b->menu = b->muted = b->inBreak = true;
  EXPECT_TRUE(QueryRestartMode());
  EXPECT_TRUE(QueryJumpToMenu());
  EXPECT_TRUE(State().QueryMuteGame());
  EXPECT_TRUE(State().IsInHostBreak());
  EXPECT_EQ(m_log, (std::vector<std::string>{"a:restart?", "b:restart?", "a:menu?", "b:menu?", "a:muted?", "b:muted?",
                                             "a:break?", "b:break?"}));
  m_log.clear();
  a->restart = a->menu = a->muted = a->inBreak = true;
  EXPECT_TRUE(QueryRestartMode());
  EXPECT_TRUE(QueryJumpToMenu());
  EXPECT_TRUE(State().QueryMuteGame());
  EXPECT_TRUE(State().IsInHostBreak());
  EXPECT_EQ(m_log, (std::vector<std::string>{"a:restart?", "a:menu?", "a:muted?", "a:break?"}));
}

TEST_F(GameStateTest, NoHandlerAnswersFalse) {
  EXPECT_FALSE(QueryRestartMode());
  EXPECT_FALSE(QueryJumpToMenu());
  EXPECT_FALSE(State().IsInHostBreak());
  EXPECT_FALSE(State().QueryMuteGame());
}

TEST_F(GameStateTest, PlusPlusCountsUpFromTheAnsweredValueAndIgnoresTheValueGiven) {
  // The old value is read as a leading integer and raised by one: "7x" counts as 7 and gives 8,
  // "abc" counts as 0 and gives 1. -99999999999 is first held at -2147483648, so one more gives
  // -2147483647.
  struct Case {
    const char* before;  // null: never set
    const char* after;
  } cases[] = {{nullptr, "1"}, {"abc", "1"}, {"41", "42"}, {"-3", "-2"}, {"7x", "8"},
                 // at and beyond the integer limit the counter saturates instead of wrapping
                 {"2147483646", "2147483647"}, {"2147483647", "2147483647"}, {"99999999999", "2147483647"},
                 {"-99999999999", "-2147483647"}};
  for (const Case& c : cases) {
    if (c.before != nullptr) State().SetState("count", c.before);
    State().SetState("++count", "100");
    EXPECT_EQ(State().GetState("count"), TString(c.after)) << (c.before ? c.before : "(unset)");
    // Drops the stored count, so the next case starts from a new state.
    DeleteGameState();
  }
  State().SetState("++fresh", "");
  State().SetState("++fresh", "x");
  EXPECT_EQ(State().GetState("fresh"), TString("2"));
  // The prefix is an instruction and not part of the name, so nothing is stored under the full
  // text.
  EXPECT_EQ(State().GetStoredState("++fresh"), TString(""));
}

TEST_F(GameStateTest, PlusPlusOffersTheCountedNameToHandlers) {
  Add("a");
  State().SetState("++clicks", "ignored");
  EXPECT_EQ(m_log, (std::vector<std::string>{"a:clicks=1"}));
}

TEST_F(GameStateTest, MuteFallBackSavesAndRestoresTheMasterVolume) {
  // No handler takes this, so the state itself silences the volume and remembers 0.75.
  State().SetState("mute", "1");
  EXPECT_EQ(m_volume.volume, 0.0f);
  EXPECT_TRUE(State().QueryMuteGame());
  m_volume.volume = 0.0f;
  State().SetState("mute", "1");  // already muted: the remembered volume stays
  // Had the second mute saved the volume again, it would have remembered 0 and the unmute below
  // would restore silence.
  EXPECT_EQ(m_volume.sets, 1);
  State().SetState("mute", "0");
  EXPECT_EQ(m_volume.volume, 0.75f);
  EXPECT_FALSE(State().QueryMuteGame());
  State().SetState("mute", "0");
  // One call to mute and one to restore; unmuting when not muted makes no further call.
  EXPECT_EQ(m_volume.sets, 2);
}

TEST_F(GameStateTest, MuteTakenByAHandlerLeavesTheVolumeAlone) {
  // A handler that takes the change does the muting itself, so the fall-back is skipped.
  Add("a")->takes = true;
  State().SetState("mute", "1");
  EXPECT_EQ(m_volume.volume, 0.75f);
  EXPECT_EQ(m_volume.sets, 0);
}

TEST_F(GameStateTest, DeletingTheStateDeletesHandlersInOrderAndAllowsANewOne) {
  Add("a");
  Add("b");
  TGameState* first = GetGameState();
  first->SetState("x", "1");
  // The pointer in first dangles from here on. The new state is recognised by its missing value,
  // since it could be given the same address.
  DeleteGameState();
  EXPECT_EQ(m_log, (std::vector<std::string>{"a:x=1", "b:x=1", "a:deleted", "b:deleted"}));
  TGameState* second = GetGameState();
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->GetState("x"), TString(""));
}

TEST_F(GameStateTest, CreationWaitsForAvailabilityAndRunsTheCreatedHookOnce) {
  DeleteGameState();
  bool available = false;
  int created = 0;
  // Both functions refer to locals of this test. TearDown replaces them, so later tests do not
  // call into variables that are gone.
  SetGameStateAvailability([&] { return available; });
  SetGameStateCreatedHook([&](TGameState&) { ++created; });
  EXPECT_EQ(GetGameState(), nullptr);
  available = true;
  EXPECT_NE(GetGameState(), nullptr);
  // The state exists by now, so this call must not run the hook a second time.
  GetGameState();
  EXPECT_EQ(created, 1);
}

// A plug-in handler may register further handlers while it is being told of a change.
class TRegisteringHandler : public TGameStateHandler {
 public:
  // The counter is a local of the test and is gone by the time TearDown deletes these handlers, so
  // no destructor may touch it.
  explicit TRegisteringHandler(int* offered, bool spawns) : m_offered(offered), m_spawns(spawns) {}
  // Adds 64 handlers in the middle of the offering, enough to make a growing list likely to move
  // its storage under the loop that walks it. The new ones do not spawn, otherwise the chain would
  // never end.
  bool OnStateChanged(const char*, const char*) override {
    ++*m_offered;
    if (m_spawns)
      for (int i = 0; i < 64; ++i) AddGameStateHandler(new TRegisteringHandler(m_offered, false));
    return false;
  }

 private:
  int* m_offered;
  bool m_spawns;
};

TEST_F(GameStateTest, HandlerRegisteredDuringAnOfferIsSafe) {
  int offered = 0;
  GetGameState();
  // One offer to this handler and one to each of the 64 it adds make the 65 expected below.
  AddGameStateHandler(new TRegisteringHandler(&offered, true));
  State().SetState("x", "1");
  EXPECT_EQ(offered, 65);  // the new handlers hear of the change that made them
}

}  // namespace
