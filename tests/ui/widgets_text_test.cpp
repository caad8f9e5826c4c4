// Text windows and text edits: labels from the string table, fonts, links, the length limit, password
// mode, paste, caret bounds on broken UTF-8, and Tab order.
#include <string>
#include <vector>

#include "core/base/debuglog.h"
#include "core/base/tstringtable.h"
#include "core/render/ttextlayout.h"
#include "core/ui/ttext.h"
#include "core/ui/ttextedit.h"
#include "widgets_fixture.h"

namespace uitest {
namespace {

class TextTest : public WidgetTest {
 protected:
  void SetUp() override
  {
    WidgetTest::SetUp();
    File("strings.xml",
         "<?xml version=\"1.0\"?>\n<Workbook><Worksheet><Table>\n"
         "<Row><Cell><Data>HELLO</Data></Cell><Cell><Data>Hello there</Data></Cell></Row>\n"
         "</Table></Worksheet></Workbook>\n");
    ASSERT_TRUE(strings.Load("strings.xml"));
    strings.quiet = true;
    Os().strings = &strings;
  }
  void TearDown() override
  {
    Os().strings = nullptr;
    WidgetTest::TearDown();
  }
  TStringTable strings;
};

struct LabelCase {
  const char* label;
  bool lookup;
  const char* shown;
};

class TextLabelTest : public TextTest, public ::testing::WithParamInterface<LabelCase> {};

TEST_P(TextLabelTest, LabelsAreLookedUpWhileTheSwitchIsOn)
{
  const LabelCase& c = GetParam();
  manager->ExchangeScriptFlag(c.lookup ? 1 : 0);
  std::string style = std::string("{w=200, h=40, label='") + c.label + "'}";
  TText* text = Widget<TText>(screen, style);
  EXPECT_STREQ(text->GetText().CStr(), c.shown);
  // A text edit never looks its label up.
  TTextEdit* edit = Widget<TTextEdit>(screen, style);
  EXPECT_STREQ(edit->GetText().CStr(), c.label);
  EXPECT_EQ(manager->ExchangeScriptFlag(0), c.lookup ? 1 : 0); // restored after the edit's Init
}

INSTANTIATE_TEST_SUITE_P(Labels, TextLabelTest,
                         ::testing::Values(LabelCase{"HELLO", true, "Hello there"},
                                           LabelCase{"MISSING", true, "#####"},
                                           LabelCase{"#HELLO", true, "HELLO"},
                                           LabelCase{"12.5", true, "12.5"},
                                           LabelCase{"HELLO", false, "HELLO"}));

TEST_F(TextTest, FontDefaultsAndZeroSize)
{
  TText* text = Widget<TText>(screen, "{w=100, h=20, label='#x'}");
  ASSERT_NE(text->GetLayout(), nullptr);
  EXPECT_STREQ(text->GetLayout()->GetFontName().CStr(), "__DEFAULT");
  TDebugLogCapture capture;
  TText* empty = Widget<TText>(screen, "{name='nothing', w=0, h=20, label='#x'}");
  EXPECT_EQ(empty->GetLayout(), nullptr);
  EXPECT_TRUE(capture.Contains("ERROR: Attempting to create text window of size(0,0): named 'nothing', label '#x'"));
  empty->SetText("more");
  EXPECT_STREQ(empty->GetText().CStr(), "");
}

TEST_F(TextTest, ALinkPressesTheButtonOfItsName)
{
  TModalWindow* dialog = Push("dialog", TRect(0, 0, 400, 300));
  Probe* panel = Add(dialog, "panel", TRect(0, 0, 400, 300));
  TButton* target = Widget<TButton>(panel, "{name='go'}");
  target->SetFlags(target->GetFlags() & ~kWindowVisible); // hidden buttons are pressed too
  TText* text = Widget<TText>(panel, "{w=300, h=40, label=\"#<a id='go'>Go there</a> and <a id='nobutton'>here</a>\"}");
  TPoint onGo(-1, -1), onOther(-1, -1);
  for (int x = 0; x < 300 && (onGo.x < 0 || onOther.x < 0); ++x)
    for (int y = 0; y < 40; ++y) {
      const TString link = text->GetLayout()->GetLinkAt(TPoint(x, y), 0);
      if (link == "go" && onGo.x < 0) onGo = TPoint(x, y);
      if (link == "nobutton" && onOther.x < 0) onOther = TPoint(x, y);
    }
  ASSERT_GE(onGo.x, 0);
  ASSERT_GE(onOther.x, 0);
  log.clear();
  EXPECT_TRUE(text->OnMouseDown(onGo));
  EXPECT_TRUE(text->OnMouseUp(onOther)); // released over another link
  EXPECT_TRUE(log.empty());
  EXPECT_FALSE(text->OnMouseUp(onGo)); // nothing pressed any more
  text->OnMouseDown(onGo);
  text->OnMouseUp(onGo);
  manager->DispatchMessages();
  EXPECT_EQ(log, (std::vector<std::string>{"panel:msg:go"}));
  TDebugLogCapture capture;
  text->OnMouseDown(onOther);
  text->OnMouseUp(onOther);
  EXPECT_TRUE(capture.Contains("ERROR: Command window nobutton not found"));
}

TEST_F(TextTest, ScrollAndRedrawRequests)
{
  TText* text = Widget<TText>(screen, "{w=200, h=20, label='#one<br>two<br>three<br>four'}");
  ASSERT_NE(text->GetLayout(), nullptr);
  const int fitting = text->GetLayout()->GetLinesFitting(1.0f, 0);
  text->OnScroll(1.0f, 0);
  EXPECT_FLOAT_EQ(text->GetLayout()->GetScrollPosition(), static_cast<float>(fitting) + 0.5f);
  text->OnScroll(0.0f, 0);
  EXPECT_FLOAT_EQ(text->GetLayout()->GetScrollPosition(), 0.0f);

  now += 1000;
  manager->UpdateFrame(); // draws, and clears the request
  ASSERT_FALSE(manager->IsRedrawNeeded());
  text->SetText(text->GetText());
  EXPECT_FALSE(manager->IsRedrawNeeded());
  text->SetText("other");
  EXPECT_TRUE(manager->IsRedrawNeeded());
}

// Counts the filter calls by kind.
class CountingEdit : public TTextEdit {
 public:
  bool FilterChar(int kind, int code) override
  {
    ++chars[kind];
    return TTextEdit::FilterChar(kind, code);
  }
  bool FilterUnicodeChar(int kind, uint32_t codePoint) override
  {
    ++unicode[kind];
    return TTextEdit::FilterUnicodeChar(kind, codePoint);
  }
  int chars[6] = {};
  int unicode[6] = {};
};

TEST_F(TextTest, TypingStopsAtTheLengthLimit)
{
  CountingEdit* edit = Widget<CountingEdit>(screen, "{name='e', w=200, h=30, ignore='#'}");
  for (int i = 0; i < 10; ++i) EXPECT_TRUE(edit->OnUnicodeChar(TString::Format("%c", 'a' + i)));
  EXPECT_EQ(manager->GetQueuedMessageCount(), 10u);
  EXPECT_FALSE(edit->OnUnicodeChar("k"));
  EXPECT_EQ(edit->chars[kFilterRefused], 1);
  EXPECT_EQ(manager->GetQueuedMessageCount(), 10u); // nothing posted
  // Typed as an event: refused once more, not again by the 8-bit fallback.
  manager->SetFocus(edit);
  Send(TPlatformEvent::kUnicodeChar, 0, 0, 'k');
  EXPECT_EQ(edit->chars[kFilterRefused], 2);
  EXPECT_EQ(edit->unicode[kFilterInsert], 12);
  EXPECT_STREQ(edit->GetText().CStr(), "abcdefghij");
  manager->SetFocus(nullptr);
  // An ignored character is not inserted but still counts as typed.
  EXPECT_TRUE(edit->OnUnicodeChar("#"));
  EXPECT_EQ(manager->GetQueuedMessageCount(), 1u);
  EXPECT_STREQ(edit->GetText().CStr(), "abcdefghij");
  EXPECT_EQ(manager->GetQueuedMessages().back()->GetKind(), kTextEditChanged);
  // Outside UTF-8 mode a byte of 0x80 or above is refused.
  edit->SetText("");
  EXPECT_FALSE(edit->OnUnicodeChar("\xC3\xA9"));
  EXPECT_STREQ(edit->GetText().CStr(), "");
}

TEST_F(TextTest, PasswordModeShowsStars)
{
  TTextEdit* edit = Widget<TTextEdit>(screen, "{name='p', w=200, h=30, password=true}");
  edit->OnUnicodeChar("x");
  edit->OnUnicodeChar("y");
  EXPECT_STREQ(edit->GetText().CStr(), "xy");
  EXPECT_STREQ(edit->TText::GetText().CStr(), "**"); // what the layout shows
}

TEST_F(TextTest, PasteReplacesTheTextWithinTheLimit)
{
  TTextEdit* edit = Widget<TTextEdit>(screen, "{name='e', w=200, h=30, ignore='-'}");
  Os().clipboard = "abc-defghijklmnopqrstuvwxy";
  EXPECT_TRUE(edit->OnKeyDown('V', TPlatformEvent::kControl));
  EXPECT_STREQ(edit->GetText().CStr(), "abcdefghi"); // cut to ten, then the ignored one removed
  EXPECT_EQ(edit->GetCaret(), 9);
  EXPECT_TRUE(edit->OnKeyDown(mgkey::kInsert, 0)); // Insert pastes too
  // Outside UTF-8 mode text with multi-byte characters is not pasted.
  Os().clipboard = "caf\xC3\xA9";
  edit->OnKeyDown('V', TPlatformEvent::kControl);
  EXPECT_STREQ(edit->GetText().CStr(), "abcdefghi");
  // In UTF-8 mode the cut falls on a character boundary; control bytes go.
  TTextEdit* wide = Widget<TTextEdit>(screen, "{name='w', w=200, h=30, utf8=true, length=3}");
  Os().clipboard = "\xC3\xA9\t\xC3\xA9\xC3\xA9\xC3\xA9";
  wide->OnKeyDown('V', TPlatformEvent::kControl);
  EXPECT_STREQ(wide->GetText().CStr(), "\xC3\xA9\xC3\xA9");
  // Ctrl+S goes on to the hot keys; a plain S is the edit's.
  EXPECT_FALSE(edit->OnKeyDown('S', TPlatformEvent::kControl));
  EXPECT_TRUE(edit->OnKeyDown('S', 0));
}

TEST_F(TextTest, CaretStaysOnCharacterBoundariesInsideTheText)
{
  TTextEdit* edit = Widget<TTextEdit>(screen, "{name='e', w=200, h=30, utf8=true}");
  edit->SetText("a\xC3\xA9");
  EXPECT_EQ(edit->GetCaret(), 3);
  EXPECT_TRUE(edit->OnKeyDown(mgkey::kRight, 0)); // at the end: nothing
  EXPECT_EQ(edit->GetCaret(), 3);
  edit->OnKeyDown(mgkey::kLeft, 0);
  EXPECT_EQ(edit->GetCaret(), 1); // over the whole two-byte character
  edit->OnKeyDown(mgkey::kDelete, 0);
  EXPECT_STREQ(edit->GetText().CStr(), "a");
  edit->OnKeyDown(mgkey::kDelete, 0); // at the end: nothing
  edit->OnUnicodeChar("\b");
  edit->OnUnicodeChar("\b"); // at 0: nothing
  edit->OnKeyDown(mgkey::kLeft, 0);
  EXPECT_EQ(edit->GetCaret(), 0);
  EXPECT_STREQ(edit->GetText().CStr(), "");

  // Broken sequences: a lead byte cut short and a stray continuation byte.
  for (const char* broken : {"a\xE2\x82", "\x82z", "\xF0"}) {
    edit->SetText(broken);
    const int length = edit->GetText().Length();
    for (int i = 0; i < 5; ++i) {
      edit->OnKeyDown(mgkey::kLeft, 0);
      EXPECT_GE(edit->GetCaret(), 0);
    }
    for (int i = 0; i < 5; ++i) {
      edit->OnKeyDown(mgkey::kRight, 0);
      EXPECT_LE(edit->GetCaret(), length);
    }
    EXPECT_EQ(edit->GetCaret(), length) << broken;
    for (int i = 0; i < 5; ++i) edit->OnUnicodeChar("\b");
    EXPECT_STREQ(edit->GetText().CStr(), "") << broken;
  }
}

TEST_F(TextTest, TabSkipsHiddenEditsAndWraps)
{
  TModalWindow* dialog = Push("dialog", TRect(0, 0, 400, 300));
  CountingEdit* e1 = Widget<CountingEdit>(dialog, "{name='e1', y=50, w=200, h=30}", true);
  TTextEdit* e2 = Widget<TTextEdit>(dialog, "{name='e2', y=90, w=200, h=30}", true);
  TTextEdit* e3 = Widget<TTextEdit>(dialog, "{name='e3', y=130, w=200, h=30}", true);
  ASSERT_NE(e1->GetTabList(), nullptr);
  EXPECT_EQ(*e1->GetTabList(), (TTextEdit::TTabList{e1, e2, e3}));
  e2->SetFlags(e2->GetFlags() & ~kWindowVisible);
  manager->SetFocus(e1);
  Send(TPlatformEvent::kUnicodeChar, 0, 0, 9);
  EXPECT_EQ(manager->GetFocus(), e3);
  EXPECT_EQ(e1->unicode[kFilterTab], 1); // asked once, not again by the 8-bit fallback
  Send(TPlatformEvent::kUnicodeChar, 0, 0, 9);
  EXPECT_EQ(manager->GetFocus(), e1);

  // Alone in its layer, an edit keeps the focus.
  TModalWindow* single = Push("single", TRect(0, 0, 400, 300));
  TTextEdit* only = Widget<TTextEdit>(single, "{name='only', y=50, w=200, h=30}", true);
  manager->SetFocus(only);
  Send(TPlatformEvent::kUnicodeChar, 0, 0, 9);
  EXPECT_EQ(manager->GetFocus(), only);
}

TEST_F(TextTest, CaretBlinksOnlyInTheFocusWindow)
{
  TModalWindow* dialog = Push("dialog", TRect(0, 0, 400, 300));
  TTextEdit* edit = Widget<TTextEdit>(dialog, "{name='e', w=200, h=30}", true);
  edit->SetText("ab");
  manager->SetFocus(edit);
  now += 500; // into the visible part of the 800 ms cycle
  edit->OnKeyDown(mgkey::kLeft, 0);
  EXPECT_STREQ(edit->TText::GetText().CStr(), "a<cursor>b");
  manager->SetFocus(dialog);
  edit->RefreshDisplay();
  EXPECT_STREQ(edit->TText::GetText().CStr(), "ab");
}

} // namespace
} // namespace uitest
