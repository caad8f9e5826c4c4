// A dialog that a script builds from every widget type, driven through the window functions.
#include <string>

#include "core/script/lua/lua.h"
#include "core/script/scriptbind.h"
#include "core/ui/timage.h"
#include "core/ui/tslider.h"
#include "core/ui/ttext.h"
#include "core/ui/ttextedit.h"
#include "core/ui/twindowscript.h"
#include "core/ui/txsellwindow.h"
#include "widgets_fixture.h"

namespace uitest {
namespace {

class DialogTest : public WidgetTest {
 protected:
  void SetUp() override
  {
    WidgetTest::SetUp();
    manager->AttachScript(std::make_unique<TWindowScript>());
    ws = manager->GetWindowScript();
  }
  void Do(const std::string& text) { ws->DoLuaString(text.c_str()); }
  std::string Global(const char* name) { return uitest::Global(ws->GetState(), name); }
  TWindowScript* ws = nullptr;
};

TEST_F(DialogTest, AScriptBuildsEveryWidget)
{
  MakeTexture("thumb.png", 20, 20);
  Do("gId = PushModal('dialog')");
  Do("MakeDialog {"
     "  Button { name = 'ok', type = kToggle, default = true, w = 80, h = 20,"
     "    Text { name = 'label', label = 'OK', w = 80, h = 20 } },"
     "  Button { name = 'no', cancel = true, y = 30, w = 80, h = 20 },"
     "  Slider { name = 'volume', y = 60, w = 200, h = 20, sliderimage = 'thumb.png', value = 0.25 },"
     "  Text { name = 'caption', label = 'Hello', y = 90, w = 200, h = 20 },"
     "  TextEdit { name = 'who', label = 'Ann', y = 120, w = 200, h = 20, length = 5 },"
     "  XSellWindow { name = 'xsell', config = 'xsell/none.xml' },"
     "}");
  TModalWindow* dialog = manager->GetTopModal();
  ASSERT_EQ(dialog->GetName(), TString("dialog"));
  TWindow* ok = dialog->FindChild("ok");
  ASSERT_NE(ok, nullptr);
  EXPECT_TRUE(ok->IsKindOf(&TButton::ClassId));
  auto* slider = static_cast<TSlider*>(dialog->FindChild("volume"));
  ASSERT_NE(slider, nullptr);
  ASSERT_TRUE(slider->IsKindOf(&TSlider::ClassId));
  EXPECT_FLOAT_EQ(slider->GetValue(), 0.25f);
  EXPECT_EQ(slider->GetThumb()->GetRect().left, 45);
  TWindow* edit = dialog->FindChild("who");
  ASSERT_NE(edit, nullptr);
  EXPECT_TRUE(edit->IsKindOf(&TTextEdit::ClassId));
  EXPECT_STREQ(static_cast<TTextEdit*>(edit)->GetText().CStr(), "Ann");
  ASSERT_NE(dialog->FindChild("caption"), nullptr);
  EXPECT_TRUE(dialog->FindChild("caption")->IsKindOf(&TText::ClassId));

  // The window functions reach the widgets.
  Do("gLabel = GetLabel('ok') gCaption = GetLabel('caption') gWho = GetLabel('who')");
  EXPECT_EQ(Global("gLabel"), "OK");
  EXPECT_EQ(Global("gCaption"), "Hello");
  EXPECT_EQ(Global("gWho"), "Ann");
  Do("SetLabel('ok', 'Fine') SetButtonToggleState('ok', true) gOn = GetButtonToggleState('ok')");
  EXPECT_STREQ(static_cast<TButton*>(ok)->GetLabel().CStr(), "Fine");
  EXPECT_EQ(Global("gOn"), "true");

  // Enter presses the default button, whose kButtonPress reaches the script's queue after the
  // kDefaultAction that Enter sends at once while the button stays.
  Send(TPlatformEvent::kChar, 0, 0, 13);
  Do("gSeen = '' for i, m in ipairs(gMessageQueue or {}) do gSeen = gSeen .. m.type .. ':' .. m.name .. ' ' end");
  EXPECT_EQ(Global("gSeen"), "2: 3:ok ");
}

TEST_F(DialogTest, ACommandLearnsWhichButtonRanIt)
{
  Do("gId = PushModal('dialog')");
  // A name that would end a long bracket: it must come back as it is, never run as script text.
  Do("MakeDialog { Button { name = 'b]] gHacked = true --', w = 80, h = 20,"
     "  command = function() gName = GetButtonName() end } }");
  TWindow* b = manager->GetTopModal()->FindChild("b]] gHacked = true --");
  ASSERT_NE(b, nullptr);
  static_cast<TButton*>(b)->SendPressMessages();
  // Not waiting for a message, the script finds the command in its queue.
  Do("gCommandQueue[1]()");
  EXPECT_EQ(Global("gName"), "b]] gHacked = true --");
  EXPECT_EQ(Global("gHacked"), "nil");
}

} // namespace
} // namespace uitest
