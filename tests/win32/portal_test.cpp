// Tests of the web-portal host protocol over a recording host channel with hand-driven clocks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/base/tgamestate.h"
#include "core/base/tmastervolume.h"
#include "core/base/tplatform.h"
#include "win32/hostchannel.h"
#include "win32/portal.h"

namespace {

// Stands in for the window side of the portal: time moves only when a test calls Advance, and
// mouse and cursor calls are logged in order so that tests can compare the sequence.
class TFakeEnvironment : public TPortalEnvironment {
 public:
  uint32_t GetTickCount() override { return ticks; }
  void ReleaseMouseCapture() override { log.push_back("release"); }
  void HideCursorForBreak() override { log.push_back("hide"); }
  void RestoreCursorAfterBreak() override { log.push_back("restore"); }

  // A large start value exposes times not measured from the session start: after two seconds the
  // portal clock must read 2000, not 7002000.
  uint32_t ticks = 7000000;
  std::vector<std::string> log;
};

class TFakeVolume : public TMasterVolume {
 public:
  float GetMasterVolume() const override { return volume; }
  void SetMasterVolume(float v) override { volume = v; }
  // Half volume tells a restored level apart from both silence and full volume.
  float volume = 0.5f;
};

class PortalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Portal state is global, so whatever an earlier test left is cleared before the fakes are
    // attached.
    PortalReset();
    SetHostChannel(&m_channel);
    PortalSetEnvironment(&m_env);
    SetMasterVolumeControl(&m_volume);
    // The platform clock leaves ended host breaks out, as the platform object does.
    TPlatform::SetTimeSource([this] { return m_env.ticks - PortalGetPausedTime(); });
  }
  void TearDown() override {
    // The game state is deleted while the fakes are still attached; they are then detached because
    // they are members of this fixture.
    DeleteGameState();
    PortalReset();
    SetHostChannel(nullptr);
    PortalSetEnvironment(nullptr);
    SetMasterVolumeControl(nullptr);
    TPlatform::SetTimeSource({});
  }

  static void Set(const char* name, const TString& value) { GetGameState()->SetState(name, value); }
  static TString Get(const char* name) { return GetGameState()->GetState(name); }
  static void Host(uint32_t code) { GetHostChannel().DeliverCommand(code); }
  // Drains the channel, so each check sees only the events since the previous call; a bare Sent()
  // throws away events that a test does not care about.
  std::vector<std::string> Sent() {
    std::vector<std::string> texts = m_channel.Texts();
    m_channel.Clear();
    return texts;
  }
  void Advance(uint32_t ms) { m_env.ticks += ms; }

  TRecordingHostChannel m_channel;
  TFakeEnvironment m_env;
  TFakeVolume m_volume;
};

using Texts = std::vector<std::string>;

TEST_F(PortalTest, EventTextGoesOutInEightBytePiecesWithItsZero) {
  for (int n : {0, 1, 7, 8, 9, 15, 16, 40}) {
    const std::string text(static_cast<size_t>(n), 'x');
    PortalSendEvent(text.c_str(), false);
    // The text and its zero are rounded up to whole eight-byte messages: 7 characters need one
    // message, 8 need two and 16 need three.
    ASSERT_EQ(m_channel.Messages().size(), static_cast<size_t>((n + 8) / 8)) << n;
    const std::vector<uint8_t> bytes = m_channel.Bytes();
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + n), text);
    EXPECT_EQ(bytes[static_cast<size_t>(n)], 0) << n;
    m_channel.Clear();
  }
}

TEST_F(PortalTest, GameEndTakesFiveMessagesInLittleEndianWords) {
  PortalRegisterRel();
  PortalGameEnd();
  const auto& messages = m_channel.Messages();
  // The event text has 32 characters, which fill four messages, so the terminating zero needs a
  // fifth.
  ASSERT_EQ(messages.size(), 5u);
  EXPECT_EQ(messages[0].first, 0x656D6147u);   // "Game"
  EXPECT_EQ(messages[0].second, 0x28646E45u);  // "End("
  EXPECT_EQ(messages[4].first & 0xFFu, 0u);    // only the terminating zero
  EXPECT_EQ(Sent(), Texts{"GameEnd(\"<gamedata></gamedata>\")"});
}

TEST_F(PortalTest, EmbeddedParentModePostsNothingAndStartsTheSession) {
  PortalRegisterRel();
  PortalSetEmbeddedParentMode(true);
  Set("sessionready", "1");
  Set("gamemode", "story");
  EXPECT_TRUE(m_channel.Messages().empty());
  // No command 7 has arrived, so the sound can only be on because the game's own states started
  // the session.
  Host(3);  // the mute rule now sees a session
  EXPECT_FALSE(PortalIsSoundMuted());
  EXPECT_EQ(m_volume.volume, 0.5f);
}

TEST_F(PortalTest, ScoreBroadcastsAreSpacedByFiveSecondsAndDroppedInBetween) {
  PortalRegisterRel();
  Set("score", "5");  // no session yet
  EXPECT_TRUE(Sent().empty());
  Host(7);
  Set("score", "10");
  Advance(4999);
  // At 4999 ms this score is dropped, not queued: one millisecond later 30 goes out and 20 never
  // does.
  Set("score", "20");
  Advance(1);
  Set("score", "30");
  EXPECT_EQ(Sent(), (Texts{"ScoreBroadcast(\"<game><score>10</score><time>0</time></game>\")",
                           "ScoreBroadcast(\"<game><score>30</score><time>5</time></game>\")"}));
  Host(7);  // a new session sends its first score at once
  Set("score", "40");
  EXPECT_EQ(Sent().size(), 1u);
}

TEST_F(PortalTest, HostBreakStopsTheGameUntilAResumeCodeAndIsTakenOffTheClock) {
  PortalRegisterRel();
  Host(7);
  Advance(2000);
  const uint32_t platformBefore = TPlatform::GetTimer();
  // For Rel this one state both posts the event and begins the host break, which silences the
  // game.
  Set("breaknow", "1");
  EXPECT_EQ(Sent(), Texts{"GameBreak(\"<data><breakpoint>1</breakpoint></data>\")"});
  EXPECT_TRUE(GetGameState()->IsInHostBreak());
  EXPECT_TRUE(PortalIsSoundMuted());
  EXPECT_EQ(m_volume.volume, 0.0f);
  Advance(3000);
  // None of these codes may end the break, even though 2 and 3 change the host's mute and 11 is
  // unknown.
  for (uint32_t code : {1u, 2u, 3u, 8u, 11u}) Host(code);
  EXPECT_TRUE(GetGameState()->IsInHostBreak());
  Host(2);
  Host(3);
  Host(5);
  EXPECT_FALSE(GetGameState()->IsInHostBreak());
  // The break's 3000 ms are added to the paused total once it has ended, so the session clock
  // stays at 2000 and then runs on to 3500.
  EXPECT_EQ(PortalGetPausedTime(), 3000u);
  EXPECT_EQ(TPlatform::GetTimer(), platformBefore);  // no gap for what runs after the break
  EXPECT_EQ(PortalGetClockTime(), 2000u);
  EXPECT_EQ(m_env.log, (std::vector<std::string>{"hide", "restore"}));
  Advance(1500);
  EXPECT_EQ(PortalGetClockTime(), 3500u);
  // Break points are numbered upwards within the session, so the second one reports 2.
  Set("breaknow", "1");
  EXPECT_EQ(Sent(), Texts{"GameBreak(\"<data><breakpoint>2</breakpoint></data>\")"});
}

TEST_F(PortalTest, EveryResumeCodeEndsAHostBreak) {
  PortalRegisterRel();
  Host(7);
  uint32_t paused = 0;
  for (uint32_t code : {5u, 6u, 7u, 9u, 10u}) {
    Host(4);
    ASSERT_TRUE(PortalIsInHostBreak()) << code;
    Advance(100);
    Host(code);
    EXPECT_FALSE(PortalIsInHostBreak()) << code;
    // The paused total grows by 100 each round up to 500. Code 7 is among the codes, so starting a
    // session must not reset it: after that round it is 300. The addition runs once, as gtest
    // evaluates each argument a single time.
    EXPECT_EQ(PortalGetPausedTime(), paused += 100) << code;
  }
}

// Darvo gets the same event as Rel, but the game goes on running.
TEST_F(PortalTest, DarvoGameBreakStartsNoHostBreak) {
  PortalRegisterDarvo();
  Host(7);
  Set("breaknow", "1");
  EXPECT_EQ(Sent(), Texts{"GameBreak(\"<data><breakpoint>1</breakpoint></data>\")"});
  EXPECT_FALSE(PortalIsInHostBreak());
}

TEST_F(PortalTest, CommandSevenRaisesARestartOnlyAwayFromTheMenu) {
  PortalRegisterRel();
  Host(7);  // first session starts from the menu
  EXPECT_FALSE(QueryRestartMode());
  Host(7);
  EXPECT_TRUE(QueryRestartMode());
  // Reading the request clears it, so each command gives at most one restart; the menu jump below
  // works the same way.
  EXPECT_FALSE(QueryRestartMode());  // taken
  Host(1);
  EXPECT_TRUE(QueryJumpToMenu());
  EXPECT_FALSE(QueryJumpToMenu());
  // The jump taken above put the game at the menu, so this 7 starts a session without a restart,
  // and the 8 after it finds the game away from the menu.
  Host(7);  // back at the menu again
  EXPECT_FALSE(QueryRestartMode());
  Host(8);
  EXPECT_TRUE(QueryRestartMode());
}

TEST_F(PortalTest, HostMuteCodesAndTheMuteRule) {
  PortalRegisterRel();
  Host(11);  // unknown codes still apply the rule: no session yet, so muted
  EXPECT_TRUE(PortalIsSoundMuted());
  EXPECT_TRUE(GetGameState()->QueryMuteGame());
  Host(7);
  EXPECT_FALSE(PortalIsSoundMuted());
  EXPECT_EQ(m_volume.volume, 0.5f);
  Host(2);
  EXPECT_EQ(m_volume.volume, 0.0f);
  Host(3);
  EXPECT_EQ(m_volume.volume, 0.5f);
  Set("mute", "1");  // the game's own mute goes through the portal
  EXPECT_EQ(m_volume.volume, 0.0f);
  Set("mute", "0");
  // Pause silences the game by itself, with mute already back at 0.
  Set("pause", "1");
  EXPECT_EQ(m_volume.volume, 0.0f);
  Set("pause", "0");
  EXPECT_EQ(m_volume.volume, 0.5f);
  EXPECT_TRUE(Sent().empty());  // pauses are reported to Darvo only
  Host(1);
  // Mute and pause are both off here, so the silence comes from the missing session alone.
  QueryJumpToMenu();  // the session ends at the menu
  EXPECT_TRUE(PortalIsSoundMuted());
}

TEST_F(PortalTest, DarvoPlaysWithoutASessionAndReportsPauses) {
  PortalRegisterDarvo();
  Set("gamemode", "relax");
  EXPECT_FALSE(PortalIsSoundMuted());
  Set("pause", "1");
  // Repeating a value sends nothing: three pause settings give two events.
  Set("pause", "1");
  Set("pause", "0");
  EXPECT_EQ(Sent(), (Texts{"GameReady(\"<data><mode>relax</mode></data>\")", "GamePause(\"<data>true</data>\")",
                           "GamePause(\"<data>false</data>\")"}));
  EXPECT_FALSE(PortalIsInHostBreak());
}

TEST_F(PortalTest, CommandFourReleasesTheCaptureOnlyInEmbeddedParentMode) {
  PortalRegisterRel();
  Host(4);
  Host(5);
  PortalSetEmbeddedParentMode(true);
  Host(4);
  // The first 4 and 5 only hide and restore the cursor. In embedded parent mode the capture is
  // released before the cursor is hidden.
  EXPECT_EQ(m_env.log, (std::vector<std::string>{"hide", "restore", "release", "hide"}));
}

TEST_F(PortalTest, LoadBroadcastOnlyBeforeSessionReadyWhichIsSentOnce) {
  PortalRegisterRel();
  // The event reports 100 percent although the state was set to 37.
  Set("loadbroadcast", "37");
  Set("sessionready", "1");
  Set("sessionready", "1");
  Set("loadbroadcast", "1");
  EXPECT_EQ(Sent(), (Texts{"LoadBroadcast(\"<data><percentcomplete>100</percentcomplete></data>\")",
                           "SessionReady(\"<data></data>\")"}));
}

TEST_F(PortalTest, SystemModeNamesTheChosenPortals) {
  struct Case {
    bool rel, darvo, vuk;
    const char* cmdline;
    const char* answer;
  } cases[] = {{true, false, false, "game.exe -rel", "rel"},
               {false, true, false, "game.exe -darvo", "darvo"},
               {false, false, true, "game.exe -vuk", "vuk"},
               {true, false, true, "game.exe -rel -vuk", "relvuk"},
               {true, true, false, "game.exe -rel -darvo", "darvorel"}};
  for (const Case& c : cases) {
    if (c.rel) PortalRegisterRel();
    if (c.darvo) PortalRegisterDarvo();
    if (c.vuk) PortalRegisterVuk();
    Set("cmdline", c.cmdline);
    EXPECT_EQ(Get("systemmode"), TString(c.answer)) << c.cmdline;
    // Text written to systemmode becomes a prefix of the answer, so "pc-" reads back as "pc-rel"
    // in the first case.
    Set("systemmode", "pc-");
    EXPECT_EQ(Get("systemmode"), TString("pc-") + c.answer) << c.cmdline;
    // Registrations add up, so each case has to start from a fresh game state and portal.
    DeleteGameState();
    PortalReset();
  }
}

TEST_F(PortalTest, VukAloneTakesMuteAndDoesNothingElse) {
  PortalRegisterVuk();
  Set("cmdline", "game.exe -vuk");
  Set("mute", "1");
  Host(7);
  Set("score", "10");
  Set("breaknow", "1");
  Set("gameover", "1");
  // With Vuk alone the volume is left as it was; the mute is merely stored, as the last check
  // shows.
  EXPECT_EQ(m_volume.volume, 0.5f);
  EXPECT_TRUE(m_channel.Messages().empty());
  EXPECT_FALSE(PortalIsInHostBreak());
  EXPECT_EQ(GetGameState()->GetStoredState("mute"), TString("1"));
}

TEST_F(PortalTest, SeveralSwitchesRegisterOneHandler) {
  PortalRegisterRel();
  PortalRegisterDarvo();
  PortalRegisterVuk();
  Set("gamemode", "story");
  // One handler per switch would send this event more than once.
  EXPECT_EQ(Sent(), Texts{"GameReady(\"<data><mode>story</mode></data>\")"});
}

TEST_F(PortalTest, LongGameModeIsCutToFitTheEventBuffer) {
  PortalRegisterDarvo();
  Set("gamemode", TString(std::string(400, 'm').c_str()));
  std::string twoByte;
  for (int i = 0; i < 150; ++i) twoByte += "\xC3\xA9";
  Set("gamemode", TString(twoByte.c_str()));
  const Texts sent = Sent();
  ASSERT_EQ(sent.size(), 2u);
  const std::string prefix = "GameReady(\"<data><mode>", suffix = "</mode></data>\")";
  for (const std::string& text : sent) {
    EXPECT_LE(text.size(), 255u);
    EXPECT_EQ(text.substr(0, prefix.size()), prefix);
    EXPECT_EQ(text.substr(text.size() - suffix.size()), suffix);
  }
  // Prefix and suffix take 23 + 16 = 39 bytes, which leaves 216 of the 255 for the mode, so 400
  // letters are cut to 216.
  EXPECT_EQ(sent[0].size(), 255u);
  EXPECT_EQ((sent[1].size() - prefix.size() - suffix.size()) % 2, 0u);  // whole characters only
}

TEST_F(PortalTest, DarvoScoreSubmitCommercialAndRestartButton) {
  PortalRegisterDarvo();
  Set("cmdline", "game.exe -darvo -com_interval=60 -x");
  Host(7);
  Set("level", "3");
  Set("sublevel", "2");
  Set("restartbutton", "1");  // no score sent yet, nor is the commercial due
  // The commercial falls due when the whole seconds since the session start pass 60: 60999 ms
  // still counts as 60, and 61000 ms as 61. Reading restartbutton gives this answer, not the "1"
  // stored above.
  Advance(60999);
  EXPECT_EQ(Get("restartbutton"), TString("0"));
  Advance(1);
  EXPECT_EQ(Get("restartbutton"), TString("1"));
  Set("score", "500");
  // Drops the score broadcast, so that the comparison below holds only what the end of the game
  // and the restart button send.
  Sent();
  Set("gameover", "1");
  Set("restartbutton", "1");
  EXPECT_EQ(Sent(), (Texts{"ScoreSubmit(\"<game><score>500</score><time>61</time><level>3</level>"
                           "<sublevel>2</sublevel></game>\")",
                           "GameEnd(\"<gamedata></gamedata>\")", "Restart"}));
}

TEST_F(PortalTest, DarvoWithoutCommercialIntervalIsNeverDue) {
  PortalRegisterDarvo();
  Set("cmdline", "game.exe -darvo");
  Host(7);
  Advance(1000000);
  EXPECT_EQ(Get("restartbutton"), TString("0"));
}

TEST_F(PortalTest, RelScoreSubmitIsTheShortForm) {
  PortalRegisterRel();
  Host(7);
  Advance(12345);
  Set("score", "77");
  Sent();
  Set("gameover", "1");
  // Times are cut to whole seconds, so 12345 ms gives 12; Rel gets no level fields.
  EXPECT_EQ(Sent(), (Texts{"ScoreSubmit(\"<game><score>77</score><time>12</time></game>\")",
                           "GameEnd(\"<gamedata></gamedata>\")"}));
}

TEST_F(PortalTest, HostCommandsReachTheGameAsWindowMessageStates) {
  PortalRegisterRel();
  std::vector<uint32_t> delivered;
  SetHostCommandSink([&](uint32_t code) { delivered.push_back(code); });
  Host(7);
  // The sink refers to a local vector, so it is removed before the test ends. Without it, the next
  // command arrives as the windowmessage state, and the portal still acts on it.
  SetHostCommandSink({});
  EXPECT_EQ(delivered, std::vector<uint32_t>{7});
  Host(1);
  EXPECT_EQ(GetGameState()->GetStoredState("windowmessage"), TString("1"));
  EXPECT_TRUE(QueryJumpToMenu());
}

}  // namespace
