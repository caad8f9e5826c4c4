// The conversation panel: both dialog file readers over fixture files, pages and steps advanced
// through their fades on a fake clock, the Next button's place and hit box, the backdrop's alpha,
// and the sounds a page leaves behind.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "core/base/debuglog.h"
#include "core/render/ttextlayout.h"
#include "game/play/overlays/tzrdialog.h"
#include "game/play/text/leveltext.h"
#include "overlayfixture.h"

namespace overlaytest {
namespace {

// Each test writes a small conversation file, reads or opens it, and moves the one panel by
// calling Update with chosen time steps, so fades can be worked out by hand at 1.5 alpha per
// second. LoadXml and LoadText are used to check what was read, while StartDialog also opens the
// panel at a given page. A page is led on by FadeIn, ClickNext and FadeOut in that order, because
// a click on Next does not count until the alpha is full. Sounds, cursors and strings pass through
// the base fixture's host, whose records the tests compare afterwards.
constexpr float kFrame = 0.1f;  // the longest frame step the game takes

// The page number goes into both the phrase id and nextY, so a test can tell pages apart by text
// or by button place: page 2 shows the string of "p2" and has Next at y 602.
std::string Page(int number, const std::string& sound = "") {
  const std::string soundAttribute = sound.empty() ? "" : " sound=\"" + sound + "\"";
  return "<page nextX=\"640\" nextY=\"" + std::to_string(600 + number) + "\">"
         "<phrase x=\"470\" y=\"250\" w=\"420\" h=\"140\" id=\"p" + std::to_string(number) + "\" textprior=\"1\"" +
         soundAttribute + "><obj x=\"-330\" y=\"80\" img=\"portraits/butler\"/></phrase></page>";
}

// With the default of -1 no page index matches, so every page is silent. Dialog(3, 0) gives three
// pages where just the first carries a sound, voice0.ogg.
std::string Dialog(int pages, int soundOnPage = -1) {
  std::string text = "<?xml version=\"1.0\"?>\n<dialog>";
  for (int i = 0; i < pages; ++i) text += Page(i, i == soundOnPage ? "voice" + std::to_string(i) + ".ogg" : "");
  return text + "</dialog>";
}

class DialogTest : public OverlayTest {
 protected:
  // The base fixture comes first because the panel takes its host from it. BuildWindow makes the
  // text layouts; without that call GetPhraseText has nothing to return, as the Reset test shows.
  // Strings exist for p0 to p5, so higher page numbers would have no text.
  void SetUp() override {
    OverlayTest::SetUp();
    dialog.SetHost(host);
    strings["next_dialog"] = "Next";
    for (int i = 0; i < 6; ++i) strings["p" + std::to_string(i)] = "Page " + std::to_string(i);
    dialog.BuildWindow();
  }
  // Steps frames until the panel's alpha stops changing in that direction (at most 3 s).
  void FadeIn() {
    // A frame adds 0.15, so a page starting at 0 needs seven frames to reach full alpha. The count
    // of 30 ends the loop if the fade never finishes, leaving the failure to the test's own
    // checks.
    for (int i = 0; i < 30 && dialog.GetAlpha() < 1.0f; ++i) dialog.Update(kFrame);
    dialog.Update(kFrame);  // the XML form shows Next once alpha has gone past 1
  }
  // Presses at the current page's own button position, so it works in both forms. It does nothing
  // while the panel is still fading in, and starts the fade out without waiting for it.
  void ClickNext() { dialog.OnMouseDown(dialog.GetNextPosition()); }
  void FadeOut() {
    // The index is taken before the first step because a finished fade either moves to the next
    // page or, after the last one, closes the panel. Either change ends the loop, with the new
    // page still at alpha 0.
    const int index = dialog.GetIndex();
    for (int i = 0; i < 30 && dialog.IsOpen() && dialog.GetIndex() == index; ++i) dialog.Update(kFrame);
  }

  // GoogleTest makes a new fixture object for each test, so no page, alpha or layout carries over
  // from one test to another.
  TZRDialog dialog;
};

TEST_F(DialogTest, XmlReaderKeepsPagesPhrasesPicturesAndStartsEverySoundWhileReading) {
  // The file mixes elements the reader must pass over (note, other) with a phrase that has an
  // empty sound, one with no sound attribute and a sound on a page that is not shown yet.
  const std::string name = File("levels/talk.xml",
                                "<dialog><note/><page nextX=\"640\" nextY=\"600\">"
                                "<phrase x=\"470\" y=\"250\" w=\"420\" h=\"140\" id=\"a\" textprior=\"1\" sound=\"one.ogg\">"
                                "<obj x=\"-330\" y=\"80\" img=\"portraits/butler\"/>"
                                "<obj x=\"5\" y=\"6\" img=\"anims/missing.xml\"/><other/></phrase>"
                                "<phrase id=\"b\" sound=\"\"/></page>"
                                "<page><phrase id=\"c\"/></page>"
                                "<page><phrase id=\"d\" sound=\"three.ogg\"/></page></dialog>");
  dialog.LoadXml(name.c_str());
  const auto& pages = dialog.GetPages();
  ASSERT_EQ(pages.size(), 3u);
  EXPECT_EQ(pages[0].nextX, 640);
  EXPECT_EQ(pages[0].nextY, 600);
  EXPECT_EQ(pages[1].nextX, 0) << "absent attributes read as 0";
  ASSERT_EQ(pages[0].phrases.size(), 2u);
  const SDialogPhrase& a = pages[0].phrases[0];
  EXPECT_EQ((std::vector<int>{a.x, a.y, a.w, a.h, a.textprior}), (std::vector<int>{470, 250, 420, 140, 1}));
  EXPECT_EQ(std::string(a.id.CStr()), "a");
  ASSERT_EQ(a.pictures.size(), 2u) << "an animation that does not exist still counts as a picture";
  EXPECT_EQ(a.pictures[0].x, -330);
  EXPECT_TRUE(a.pictures[0].sprite);
  EXPECT_FALSE(a.pictures[1].sprite);
  // The third page's sound plays from the moment the file is read; an empty name starts nothing.
  EXPECT_EQ(sound.started, (std::vector<std::string>{"one.ogg", "three.ogg"}));
  EXPECT_NE(a.sound, kNoSound);
  EXPECT_EQ(pages[0].phrases[1].sound, kNoSound);
  // The ids follow one another as sounds start, so a difference of exactly 1 also shows that the
  // two phrases in between used up no id.
  EXPECT_EQ(pages[2].phrases[0].sound, a.sound + 1);

  // A load replaces the pages of the one before, even when the file cannot be found. The phrase
  // that the reference a points to is gone after this call, so a must not be used below it.
  dialog.LoadXml("levels/none.xml");
  EXPECT_TRUE(dialog.GetPages().empty()) << "a missing file leaves no pages";
  dialog.LoadXml(File("levels/nodialog.xml", "<talk><page/></talk>").c_str());
  EXPECT_TRUE(dialog.GetPages().empty());
}

// A conversation's pictures and sounds are read ahead while the level loads: opening it later decodes no
// picture and opens no sound file. Reading ahead starts no sound and opens nothing; the pictures are let
// go with the level.
TEST_F(DialogTest, PreloadKeepsAConversationsPicturesWithoutStartingItsSounds) {
  Image("portraits/butler", 8, 8, 0xFF102030u, false);
  Image("portraits/player", 8, 8, 0xFF302010u, false);
  Image("scenes/hall", 8, 8, 0xFF203010u, false);
  Rescan();
  dialog.Preload(File("levels/talk.xml",
                      "<dialog><page><phrase id=\"a\" sound=\"one.ogg\"><obj img=\"portraits/butler\"/>"
                      "<obj img=\"anims/effect.lua\"/><obj img=\"anims/missing.xml\"/><obj img=\"portraits/none\"/>"
                      "</phrase></page></dialog>")
                     .c_str());
  // Of the four img names just portraits/butler counts: the .lua and .xml names are left to play
  // time, and portraits/none has no image behind it.
  EXPECT_EQ(dialog.PreloadedCount(), 1u) << "effects and animations make their pictures as they play";
  dialog.Preload(File("levels/talk.cfg", "t1;1;portraits/butler;scenes/hall;voice2.ogg\nt2;0;portraits/player;-\n---\n")
                     .c_str());
  // The text file adds three pictures to the one already held: butler, hall and player, while "-"
  // adds none. The butler is counted a second time although the first file had it too, hence 4 and
  // not 3.
  EXPECT_EQ(dialog.PreloadedCount(), 4u);
  dialog.Preload("levels/none.cfg");
  dialog.Preload("levels/none.xml");
  EXPECT_EQ(dialog.PreloadedCount(), 4u);
  EXPECT_EQ(sound.readAhead, (std::vector<std::string>{"one.ogg", "voice2.ogg"})) << "an empty sound field reads nothing";
  EXPECT_TRUE(sound.started.empty());
  EXPECT_FALSE(dialog.IsOpen());
  dialog.Reset();
  EXPECT_EQ(dialog.PreloadedCount(), 0u);
}

TEST_F(DialogTest, XmlPageWithMorePhrasesThanThePanelHoldsIsCutToItsLimit) {
  std::string page = "<dialog>\n<page>\n";
  for (int i = 0; i < 12; ++i) page += "<phrase id=\"p" + std::to_string(i % 6) + "\" sound=\"s" + std::to_string(i) + "\"/>\n";
  TDebugLogCapture log;
  dialog.StartDialog(File("levels/crowd.xml", page + "</page></dialog>").c_str(), 0, true);
  ASSERT_EQ(dialog.GetPages()[0].phrases.size(), size_t(TZRDialog::kMaxPhrases));
  // The eleventh phrase, on line 13, is the first the panel cannot hold.
  EXPECT_TRUE(log.Contains("levels/crowd.xml(13): page 1 has 12 phrases, a page holds at most 10")) << log.Lines().size();
  EXPECT_EQ(sound.started.size(), size_t(TZRDialog::kMaxPhrases)) << "dropped phrases start no sound";
  dialog.Update(kFrame);
  dialog.Draw();  // draws the ten it holds, never past them
  EXPECT_EQ(std::string(dialog.GetPhraseText(9)->GetText().CStr()), "Page 3");
  // Asking past the limit gives null, not the last layout, so callers have to check the result.
  EXPECT_EQ(dialog.GetPhraseText(10), nullptr);
}

// The labels list holds two entries for each step, with an empty string where a speaker is absent,
// so its length is twice the steps value.
struct TextCase {
  const char* what;
  const char* file;
  size_t steps;
  std::vector<std::string> labels;  // upper and lower label of each step, in order
};

TEST_F(DialogTest, TextReaderMakesStepsOfThreeLineGroups) {
  // A group is an upper line, a lower line and a separator, and a blank line stands for an absent
  // speaker. A file that ends right after its separator adds no step, but one more blank line
  // there starts a new group, which is why the fourth case counts 2 steps.
  const std::vector<TextCase> cases = {
      {"two speakers, then an upper speaker alone",
       "t1;1;portraits/butler;-;voice2.ogg\nt2;0;portraits/player\n---\nt3;1;portraits/butler\n\n---\n", 2,
       {"t1", "t2", "t3", ""}},
      {"carriage returns read like line feeds", "t1;1;portraits/butler\r\nt2;0;portraits/player\r\n---\r\n", 1,
       {"t1", "t2"}},
      {"two lines without a separator", "t1;1;portraits/butler\nt2;0;portraits/player", 1, {"t1", "t2"}},
      {"a line after the last separator gives a step of two empty speeches",
       "t1;1;portraits/butler\n\n---\n\n", 2, {"t1", "", "", ""}},
      {"a speech of fewer than three fields is left out", "t1;1\nt2;0;portraits/player\n---\n", 1, {"", "t2"}},
      {"an empty field keeps the later ones in place; separators alone are no speaker",
       "t1;;portraits/butler\n;;;\n---\n", 1, {"t1", ""}},
  };
  for (const TextCase& c : cases) {
    // The same file name is written again for each case, and each load has to drop the steps of
    // the previous one: the counts go from 2 down to 1 and later back up to 2.
    dialog.LoadText(File("levels/talk.cfg", c.file).c_str());
    ASSERT_EQ(dialog.GetLines().size(), c.steps) << c.what;
    std::vector<std::string> labels;
    for (const SDialogLine& line : dialog.GetLines()) {
      labels.emplace_back(line.upper.label.CStr());
      labels.emplace_back(line.lower.label.CStr());
    }
    EXPECT_EQ(labels, c.labels) << c.what;
  }
}

TEST_F(DialogTest, TextReaderFieldsSidePortraitPictureAndSound) {
  dialog.LoadText(File("levels/talk.cfg",
                       "t1;1;portraits/butler;scenes/hall;voice2.ogg;extra\nt2;0;portraits/player;-\n---\n")
                      .c_str());
  ASSERT_EQ(dialog.GetLines().size(), 1u);
  // The second field chooses the side: 1 puts the speaker on the right and 0 on the left,
  // whichever of the two lines it stands on. The sixth field, "extra", has no effect.
  const SDialogSpeech& upper = dialog.GetLines()[0].upper;
  const SDialogSpeech& lower = dialog.GetLines()[0].lower;
  EXPECT_FALSE(upper.left);
  EXPECT_TRUE(lower.left);
  EXPECT_TRUE(upper.portrait && upper.picture);
  EXPECT_TRUE(lower.portrait);
  EXPECT_FALSE(lower.picture) << "\"-\" names no picture";
  EXPECT_NE(upper.sound, kNoSound);
  EXPECT_EQ(lower.sound, kNoSound);
  EXPECT_EQ(sound.started, (std::vector<std::string>{"voice2.ogg"}));
}

TEST_F(DialogTest, AnEmptySpeechFieldIsLoggedAndLeavesTheOthersInTheirPlaces) {
  TDebugLogCapture log;
  // Split at the semicolons this gives t1, 0, nothing, "-" and voice.ogg. Were the empty third
  // field dropped, "-" would move into the portrait's place and voice.ogg into the picture's, and
  // no sound would start.
  dialog.LoadText(File("levels/talk.cfg", "t1;0;;-;voice.ogg\n\n---\n").c_str());
  ASSERT_EQ(dialog.GetLines().size(), 1u);
  const SDialogSpeech& upper = dialog.GetLines()[0].upper;
  EXPECT_EQ(upper.label, TString("t1"));
  EXPECT_TRUE(upper.left);
  EXPECT_FALSE(upper.portrait) << "the portrait field is empty";
  EXPECT_FALSE(upper.picture) << "\"-\" stays the picture field, not a picture named voice.ogg";
  EXPECT_NE(upper.sound, kNoSound);
  EXPECT_EQ(sound.started, (std::vector<std::string>{"voice.ogg"}));
  EXPECT_TRUE(log.Contains("levels/talk.cfg(1): the speech has empty fields (portrait)"));
}

// Positions and sizes far outside the screen are bounded as the file is read, so nothing the
// panel adds to them overflows; each is logged with the file and the element it sits in.
TEST_F(DialogTest, XmlPositionsAndSizesOutOfReachAreBoundedAtReading) {
  struct Case {
    const char* xml;
    const char* logged;
  };
  const Case cases[] = {
      {"<dialog><page nextX=\"-2147483648\"/></dialog>",
       "levels/far.xml: page 1: nextX=\"-2147483648\" is outside -16384..16384; taken as -16384"},
      {"<dialog><page nextX=\"-2147483648\"><phrase id=\"p0\" w=\"40\" h=\"20\"/></page></dialog>",
       "levels/far.xml: page 1: nextX="},
      {"<dialog><page><phrase id=\"a\" x=\"-2147483648\" w=\"4\"/></page></dialog>",
       "levels/far.xml: page 1, phrase 1: x=\"-2147483648\" is outside -16384..16384; taken as -16384"},
      {"<dialog><page><phrase id=\"a\" x=\"2147483647\"><obj x=\"1\" img=\"imagesdialog/next.png\"/></phrase>"
       "</page></dialog>",
       "levels/far.xml: page 1, phrase 1: x=\"2147483647\" is outside -16384..16384; taken as 16384"},
      {"<dialog><page><phrase id=\"a\" h=\"-5\"><obj x=\"2147483647\" img=\"imagesdialog/next.png\"/></phrase>"
       "</page></dialog>",
       "levels/far.xml: page 1, phrase 1, picture 1: x=\"2147483647\" is outside -16384..16384; taken as 16384"},
  };
  for (const Case& c : cases) {
    TDebugLogCapture log;
    // Opening as a restore puts the panel at full alpha at once, so the single Update, the mouse
    // calls and the drawing below all run on the bounded numbers without a fade first.
    dialog.StartDialog(File("levels/far.xml", c.xml).c_str(), 0, true);
    ASSERT_TRUE(dialog.IsOpen()) << c.xml;
    dialog.Update(kFrame);
    dialog.OnMouseMove(TPoint(0, 0));
    // Absent next attributes read as 0, so for the last three cases this point is the Next
    // button's own place; for the first two the button lies far to the left.
    dialog.OnMouseDown(TPoint(0, 0));
    Frame(0xFF000000u, [&] { dialog.Draw(); });
    bool seen = false;
    // A result of 0 means the line begins with the expected text, so a case may give just the
    // start of its message, as the second one does.
    for (const std::string& line : log.Lines()) seen = seen || line.find(c.logged) == 0;
    EXPECT_TRUE(seen) << c.xml;
    const SDialogPage& page = dialog.GetPages()[0];
    // The bound also matters to std::abs: the smallest int has no positive counterpart, so its
    // absolute value would overflow.
    EXPECT_LE(std::abs(page.nextX), kMaxFilePixels);
    for (const SDialogPhrase& phrase : page.phrases) {
      EXPECT_LE(std::abs(phrase.x), kMaxFilePixels);
      EXPECT_GE(phrase.h, 0);
    }
  }
}

TEST_F(DialogTest, TheSecondDotPieceChoosesTheForm) {
  File("levels/a.b.xml", Dialog(1));
  File("levels/talk.xml", Dialog(1));
  File("levels/plain", "t1;0;portraits/player\n");
  // The name is cut at its dots and the second piece decides: "xml" for talk.xml, "b" for a.b.xml,
  // and none for plain. Anything but "xml" is read as text, even when the name ends in .xml.
  const std::vector<std::pair<std::string, int>> cases = {
      {"levels/talk.xml", TZRDialog::kXmlForm}, {"levels/a.b.xml", TZRDialog::kTextForm},
      {"levels/plain", TZRDialog::kTextForm}};
  for (const auto& [name, form] : cases) {
    dialog.StartDialog(name.c_str(), 0, false);
    EXPECT_EQ(dialog.GetForm(), form) << name;
  }
}

TEST_F(DialogTest, FirstIndexPicksThePageAndPastTheEndCloses) {
  const std::string name = File("levels/five.xml", Dialog(5));
  dialog.StartDialog(name.c_str(), 2, false);
  EXPECT_TRUE(dialog.IsOpen());
  EXPECT_EQ(dialog.GetIndex(), 2);
  EXPECT_EQ(std::string(dialog.GetPhraseText(0)->GetText().CStr()), "Page 2");
  EXPECT_EQ(dialog.GetNextPosition().y, 602);
  TDebugLogCapture log;
  // Five pages have indexes 0 to 4, so 5 is the first one past the end.
  dialog.StartDialog(name.c_str(), 5, false);
  EXPECT_FALSE(dialog.IsOpen());
  EXPECT_TRUE(log.Lines().empty()) << "a restore past the end is no bad file";
  // A file without pages or steps (missing, or holding none) closes the panel at once, and says so.
  const std::string empty = File("levels/empty.xml", "<dialog><note/></dialog>");
  for (const std::string& file : {std::string("levels/missing.xml"), std::string("levels/missing.txt"), empty}) {
    // Clearing before each file makes the count of one line below belong to that file alone.
    log.Clear();
    dialog.StartDialog(file.c_str(), 0, false);
    EXPECT_FALSE(dialog.IsOpen()) << file;
    ASSERT_EQ(log.Lines().size(), 1u) << file;
    EXPECT_EQ(log.Lines()[0].find(file + ": the conversation has no "), 0u) << log.Lines()[0];
  }
}

TEST_F(DialogTest, XmlPagesFadeInShowNextOnlyAtFullAlphaAndAdvanceOnItsClick) {
  dialog.StartDialog(File("levels/two.xml", Dialog(2)).c_str(), 0, false);
  ASSERT_TRUE(dialog.IsOpen());
  dialog.Update(0.2f);
  // 0.2 s at 1.5 per second gives 0.3, so a whole fade takes about 0.67 s.
  EXPECT_FLOAT_EQ(dialog.GetAlpha(), 0.3f);
  EXPECT_EQ(dialog.GetNextState(), 0);
  ClickNext();
  EXPECT_TRUE(dialog.IsOpening()) << "clicks during the fade are ignored";
  FadeIn();
  EXPECT_EQ(dialog.GetAlpha(), 1.0f);
  EXPECT_EQ(dialog.GetNextState(), 1);

  // The hit box: strictly less than 50 across and 25 up and down.
  const TPoint next = dialog.GetNextPosition();
  // Both points lie exactly on the limit, 50 across or 25 down, and must miss. The point used
  // next, 49 across and 24 up, is the farthest whole pixel that still hits.
  dialog.OnMouseDown(TPoint(next.x - 50, next.y));
  dialog.OnMouseDown(TPoint(next.x, next.y + 25));
  EXPECT_TRUE(dialog.IsOpening());
  dialog.OnMouseMove(TPoint(next.x - 49, next.y - 24));
  EXPECT_TRUE(dialog.IsHover());
  EXPECT_EQ(cursors.back(), 0);
  EXPECT_FALSE(dialog.OnMouseDown(TPoint(next.x - 49, next.y - 24))) << "the click is never taken";
  EXPECT_FALSE(dialog.IsOpening());
  EXPECT_EQ(sound.started.back(), "assets/audio/sfx/next.ogg");

  FadeOut();
  EXPECT_EQ(dialog.GetIndex(), 1);
  EXPECT_EQ(dialog.GetAlpha(), 0.0f);
  EXPECT_EQ(dialog.GetNextState(), 0);
  FadeIn();
  ClickNext();
  FadeOut();
  EXPECT_FALSE(dialog.IsOpen()) << "closed after the last page";
}

TEST_F(DialogTest, BackdropRisesWithTheFirstPageAndFallsWithTheLast) {
  dialog.StartDialog(File("levels/two.xml", Dialog(2)).c_str(), 0, false);
  dialog.Update(0.2f);
  // The backdrop is half the page's alpha while the first page rises: 0.3 gives 0.15, and it stops
  // at 0.5.
  EXPECT_FLOAT_EQ(dialog.BackdropAlpha(), 0.15f);
  FadeIn();
  EXPECT_FLOAT_EQ(dialog.BackdropAlpha(), 0.5f);
  ClickNext();
  dialog.Update(0.2f);
  EXPECT_FLOAT_EQ(dialog.BackdropAlpha(), 0.5f) << "between pages it stays";
  FadeOut();
  dialog.Update(0.2f);
  EXPECT_FLOAT_EQ(dialog.BackdropAlpha(), 0.5f);
  FadeIn();
  ClickNext();
  dialog.Update(0.2f);
  // The last page has fallen from 1 to 0.7, and half of that is 0.35.
  EXPECT_FLOAT_EQ(dialog.BackdropAlpha(), 0.35f) << "the last page takes it down with its fade";

  // A single page is first and last at once, so the backdrop must both rise and fall with it.
  // After 0.6 s of fading out the page is at 0.1 and the backdrop at 0.05; the small tolerance
  // absorbs the float rounding of that subtraction.
  dialog.StartDialog(File("levels/one.xml", Dialog(1)).c_str(), 0, false);
  FadeIn();
  ClickNext();
  dialog.Update(0.6f);
  EXPECT_NEAR(dialog.BackdropAlpha(), 0.05f, 1e-5f);
}

TEST_F(DialogTest, TextStepsPlaceNextBySpeakersAndShowItFromTheStart) {
  // Window 460 x 110, Next image 80 x 30.
  dialog.StartDialog(File("levels/thanks.cfg",
                          "t1;1;portraits/butler;-;voice2.ogg\nt2;0;portraits/player\n---\n"
                          "t3;1;portraits/butler\n\n---\n")
                         .c_str(),
                     0, false);
  ASSERT_TRUE(dialog.IsOpen());
  EXPECT_EQ(dialog.GetNextState(), 1);
  // This comes to 672, 710: the button sits 8 short of the window's right edge, with its foot at
  // 740. The second step's upper, right speaker moves it to 462, 92.
  EXPECT_EQ(dialog.GetNextPosition(), TPoint(460 + 300 - 80 - 8, 740 - 30)) << "the lower, left speaker";
  ClickNext();
  EXPECT_TRUE(dialog.IsOpening()) << "counts only at full alpha";
  dialog.Update(0.4f);
  EXPECT_FLOAT_EQ(dialog.GetLines()[0].lower.alpha, 0.6f);
  FadeIn();
  ClickNext();
  FadeOut();
  EXPECT_EQ(dialog.GetIndex(), 1);
  EXPECT_EQ(dialog.GetNextPosition(), TPoint(460 + 90 - 80 - 8, 110 + 12 - 30)) << "the upper, right speaker";
  // An absent speaker has an empty label and shows empty text, unlike a label missing from the
  // string table, which shows the table's kMissing text.
  EXPECT_EQ(dialog.GetLowerText()->GetText().Length(), 0);
}

TEST_F(DialogTest, RestoreShowsThePanelAtOnceWhileTheLowerSpeakerStillFades) {
  // Set after BuildWindow and still shown, so speech texts are looked up when the conversation
  // starts. No string is set for t2, which is what puts kMissing in the lower text.
  strings["t1"] = "Hello";
  dialog.StartDialog(File("levels/thanks.cfg", "t1;1;portraits/butler\nt2;0;portraits/player\n---\n").c_str(), 0,
                     true);
  EXPECT_EQ(dialog.GetAlpha(), 1.0f);
  EXPECT_EQ(dialog.GetLines()[0].lower.alpha, 0.0f);
  EXPECT_EQ(std::string(dialog.GetUpperText()->GetText().CStr()), "Hello");
  EXPECT_EQ(std::string(dialog.GetLowerText()->GetText().CStr()), TStringTable::kMissing);
  dialog.Update(0.5f);
  EXPECT_FLOAT_EQ(dialog.GetLines()[0].lower.alpha, 0.75f);
}

TEST_F(DialogTest, NextStopsOnlyThePagesOwnSoundNeverAReusedChannel) {
  dialog.StartDialog(File("levels/voices.xml", Dialog(3, 0)).c_str(), 0, false);
  // The id is copied now because leaving the page sets the phrase's own field to kNoSound.
  const TZRSoundId voice = dialog.GetPages()[0].phrases[0].sound;
  FadeIn();
  // The voice ends by itself and its channel goes to the next effect, the Next click's own sound.
  sound.End("voice0.ogg");
  ClickNext();
  // The stop is asked for by the voice's own id even though that sound has already ended. An id
  // belongs to one start, so the click sound now on the same channel is not cut off.
  EXPECT_EQ(sound.stops, (std::vector<TZRSoundId>{voice}));
  EXPECT_TRUE(sound.Playing("assets/audio/sfx/next.ogg")) << "the channel's new sound goes on";
  EXPECT_EQ(dialog.GetPages()[0].phrases[0].sound, kNoSound);
  FadeOut();
  FadeIn();
  ClickNext();
  EXPECT_EQ(sound.stops.size(), 1u) << "a page without a sound stops nothing";
}

TEST_F(DialogTest, LaterPagesSoundsPlayOnWhenAPageIsLeft) {
  // Both sounds start while the file is read, so the second page's voice is already playing when
  // the first page is left.
  std::string text = "<dialog>" + Page(0, "first.ogg") + Page(1, "second.ogg") + "</dialog>";
  dialog.StartDialog(File("levels/voices.xml", text).c_str(), 0, false);
  FadeIn();
  ClickNext();
  EXPECT_TRUE(sound.Playing("second.ogg"));
  EXPECT_FALSE(sound.Playing("first.ogg"));
}

TEST_F(DialogTest, ResetDropsTheLayoutsAndClosesTwiceSafely) {
  dialog.StartDialog(File("levels/two.xml", Dialog(2)).c_str(), 0, true);
  dialog.Reset();
  EXPECT_FALSE(dialog.IsOpen());
  EXPECT_EQ(dialog.GetIndex(), -1);
  EXPECT_TRUE(dialog.GetPages().empty());
  EXPECT_EQ(dialog.GetPhraseText(0), nullptr);
  dialog.Reset();
  // Reset let go of the layouts and BuildWindow is not called again, so Update and Draw have to
  // cope with null layouts. The file written at the start of the test is still there to be read.
  dialog.StartDialog("levels/two.xml", 0, true);  // without layouts the panel still runs
  dialog.Update(kFrame);
  dialog.Draw();
  EXPECT_TRUE(dialog.IsOpen());
}

}  // namespace
}  // namespace overlaytest
