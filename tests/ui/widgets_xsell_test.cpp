// The cross-sell window: filling and placing its children from the file, web links only, and a
// missing file or a deleted window.
#include <string>
#include <vector>

#include "core/base/debuglog.h"
#include "core/ui/ttext.h"
#include "core/ui/twindowscript.h"
#include "core/ui/txsellwindow.h"
#include "widgets_fixture.h"

namespace uitest {
namespace {

// Attaches a window script so tests can call SetupXSell and LaunchGameLink as script functions as
// well as directly on the window.
class XSellTest : public WidgetTest {
 protected:
  void SetUp() override
  {
    WidgetTest::SetUp();
    manager->AttachScript(std::make_unique<TWindowScript>());
  }
  // The window with the children a layout script gives it.
  TXSellWindow* Build()
  {
    // Init is not called on this window, so it reads its default file, xsell/xsell.xml, which the
    // tests register under that name or leave out.
    auto* w = new TXSellWindow();
    EXPECT_TRUE(screen->AddChild(w, false));
    w->SetSize(1024, 768);
    // Eight entries are more than the three in the test's file, so the hiding of unused ones can
    // be checked. Each button is 40 x 20 with its corner at (100, 200).
    for (int i = 1; i <= 8; ++i) {
      Widget<TText>(w, "{name='descrip" + std::to_string(i) + "', w=300, h=40}");
      Add(w, ("xsellbutton" + std::to_string(i)).c_str(), TRect(100, 200, 140, 220));
    }
    Widget<TText>(w, "{name='centertext1', w=300, h=40}");
    Widget<TText>(w, "{name='centertext2', w=300, h=40}");
    Add(w, "gamesite", TRect(0, 0, 10, 10));
    return w;
  }
  std::string TextOf(TWindow* w, const char* name)
  {
    // The cast is unchecked: the name must belong to an existing child that is a TText.
    return static_cast<TText*>(w->FindChild(name))->GetText().CStr();
  }
  void RunScript(const char* text)
  {
    manager->GetWindowScript()->DoLuaString(text);
  }
};

TEST_F(XSellTest, FillsThreeEntriesAndHidesTheRest)
{
  File("xsell/xsell.xml",
       "<xsell>"
       "<gameinfo description=\"First\" linktext=\"Get it\" link=\"https://example.com/one\"/>"
       "<gameinfo description=\"Second\" linktext=\"\" link=\"http://example.com/two\"/>"
       "<gameinfo description=\"Third\" linktext=\"More\" link=\"calc.exe\"/>"
       "<centertext text1=\"Line one\" text2=\"Line two\"/>"
       "</xsell>");
  TXSellWindow* w = Build();
  RunScript("SetupXSell()");
  EXPECT_EQ(TextOf(w, "descrip1"),
            "First <u><font color=\"003cff\"><a id='xsellbutton1'>Get it</a></font></u>");
  // An empty linktext adds no link markup to the description, yet the entry's link can still be
  // launched below.
  EXPECT_EQ(TextOf(w, "descrip2"), "Second");
  EXPECT_EQ(TextOf(w, "centertext2"), "Line two");
  // The third entry stays visible although its link is no web link; the link is refused only at
  // launch.
  for (int i = 1; i <= 8; ++i) {
    EXPECT_EQ(w->FindChild(("descrip" + std::to_string(i)).c_str())->IsVisible(), i <= 3) << i;
    EXPECT_EQ(w->FindChild(("xsellbutton" + std::to_string(i)).c_str())->IsVisible(), i <= 3) << i;
  }
  EXPECT_FALSE(w->FindChild("gamesite")->IsVisible()); // no "sitelink"
  EXPECT_STREQ(w->GetGameLink(4).CStr(), "");
  // The layout gave the centre.
  EXPECT_EQ(w->FindChild("xsellbutton1")->GetRect().left, 80);
  // The given corner is taken as the centre: 100 - 40 / 2 = 80 and 200 - 20 / 2 = 190.
  EXPECT_EQ(w->FindChild("xsellbutton1")->GetRect().top, 190);

  // Only web links reach the browser.
  RunScript("LaunchGameLink(1) LaunchGameLink(2) LaunchGameLink(3) LaunchGameLink(0) LaunchGameLink(9)");
  // Entry 3 is not a web address, 0 is the site link that this file lacks, and 9 lies past the
  // last entry.
  EXPECT_EQ(Os().openedUrls, (std::vector<std::string>{"https://example.com/one", "http://example.com/two"}));
}

TEST_F(XSellTest, SiteLinkAndAutoExpand)
{
  // The upper-case scheme checks that web links are recognised whatever their case and reach the
  // browser unchanged.
  File("xsell/other.xml", "<xsell><sitelink link=\"HTTPS://example.com/\"/></xsell>");
  TWindow* holder = Add(screen, "holder", TRect(50, 60, 500, 500));
  auto* w = new TXSellWindow();
  ASSERT_TRUE(holder->AddChild(w, false));
  auto style = Value("{config='xsell/other.xml', autoexpand=true, x=300}");
  w->Init(TWindowStyle(style.get()));
  EXPECT_EQ(w->GetRect().left, 0); // the window keys are not applied
  // Added before SetupXSell, which does the placing; the left edge becomes 100 - 40 / 2 = 80.
  Add(w, "sitelogo", TRect(100, 200, 140, 220));
  EXPECT_TRUE(w->SetupXSell());
  EXPECT_EQ(w->FindChild("sitelogo")->GetRect().left, 80);
  w->LaunchGameLink(0);
  EXPECT_EQ(Os().openedUrls, (std::vector<std::string>{"HTTPS://example.com/"}));
}

TEST_F(XSellTest, AMissingFileLeavesNoWindow)
{
  TXSellWindow* w = Build();
  TDebugLogCapture capture;
  EXPECT_FALSE(w->SetupXSell());
  EXPECT_TRUE(capture.Contains("xsell/xsell.xml"));
  EXPECT_FALSE(w->IsVisible());
  EXPECT_FALSE(w->FindChild("descrip1")->IsVisible());
  // A file that exists but has another root element fails just like a missing one.
  File("xsell/xsell.xml", "<notxsell><gameinfo description=\"x\"/></notxsell>");
  EXPECT_FALSE(w->SetupXSell());

  // Calls after the window went do nothing.
  screen->RemoveChild(w);
  // RemoveChild only detaches the window, so the test has to delete it.
  delete w;
  RunScript("SetupXSell() LaunchGameLink(1)");
  EXPECT_TRUE(Os().openedUrls.empty());
}

} // namespace
} // namespace uitest
