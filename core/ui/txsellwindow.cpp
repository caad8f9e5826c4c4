// TXSellWindow: the screen advertising other games, filled from "xsell/xsell.xml" by the script's SetupXSell.
#include "core/ui/txsellwindow.h"

#include <cstring>

#include "core/base/debuglog.h"
#include "core/base/tplatform.h"
#include "core/base/txmlnode.h"
#include "core/script/lua/lauxlib.h"
#include "core/script/lua/lua.h"
#include "core/script/scriptprotect.h"
#include "core/ui/ttext.h"
#include "core/ui/twindowmanager.h"
#include "core/ui/twindowscript.h"
#include "core/ui/twindowstyle.h"

namespace {

// Fills a prepared layout of numbered child windows with adverts read from an XML file and opens
// their links in the browser. The constructor puts two global functions into the window script,
// both bound to this object, and Init takes the file name from the style. The script's SetupXSell
// call then sets the texts, stores the links and moves the children. LaunchGameLink works from
// those stored links, so it opens nothing until SetupXSell has run.
constexpr const char* kDefaultConfig = "xsell/xsell.xml";

// The bound window (upvalue 1) with its serial id (upvalue 2); null once that window is gone,
// so a script calling after the window was deleted does nothing.
TXSellWindow* BoundWindow(lua_State* L)
{
  // The pointer may be stale, so it goes to IsLive together with the serial before any method is
  // called on it; the serial tells this window from a later one made at the same address.
  auto* window = static_cast<TXSellWindow*>(lua_touserdata(L, lua_upvalueindex(1)));
  const uint32_t serial = static_cast<uint32_t>(lua_tonumber(L, lua_upvalueindex(2)));
  if (!TWindow::IsLive(window, serial)) {
    DebugLog("XSellWindow: the cross-sell window is gone; call ignored");
    return nullptr;
  }
  return window;
}

int ScriptSetupXSell(lua_State* L)
{
  if (TXSellWindow* window = BoundWindow(L)) window->SetupXSell();
  return 0;
}

int ScriptLaunchGameLink(lua_State* L)
{
  TXSellWindow* window = BoundWindow(L);
  // The type test is strict: a missing argument or a numeric string is ignored. lua_tonumber alone
  // would turn a missing argument into 0, and 0 means the site link.
  if (window && lua_type(L, 1) == LUA_TNUMBER) window->LaunchGameLink(luaL_num2int(lua_tonumber(L, 1)));
  return 0;
}

bool StartsWithNoCase(const TString& text, const char* prefix)
{
  TString head = text.Substr(0, static_cast<int>(std::strlen(prefix)));
  head.ToLower();
  return head == prefix;
}

} // namespace

TXSellWindow::TXSellWindow() : config_(kDefaultConfig)
{
  BindScriptFunctions();
}

// The two globals stay in the script after this; the check in BoundWindow makes them do nothing
// from then on.
TXSellWindow::~TXSellWindow() = default;

std::unique_ptr<TWindow> TXSellWindow::Create()
{
  return std::make_unique<TXSellWindow>();
}

void TXSellWindow::BindScriptFunctions()
{
  TWindowManager* wm = GetWindowManager();
  TWindowScript* script = wm ? wm->GetWindowScript() : nullptr;
  lua_State* L = script ? script->GetState() : nullptr;
  if (!L) return;
  TXSellWindow* self = this;
  const uint32_t serial = GetSerialId();
  const int status = ScriptProtect(L, 0, 0, [self, serial](lua_State* s) {
    const struct {
      const char* name;
      lua_CFunction function;
    } functions[] = {{"SetupXSell", &ScriptSetupXSell}, {"LaunchGameLink", &ScriptLaunchGameLink}};
    for (const auto& f : functions) {
      lua_pushstring(s, f.name);
      // The closure takes the two pushed values as upvalues 1 and 2, the order in which
      // BoundWindow reads them. Setting the global replaces one of the same name, so the window
      // made last answers the script.
      lua_pushlightuserdata(s, self);
      lua_pushnumber(s, serial);
      lua_pushcclosure(s, f.function, 2);
      lua_settable(s, LUA_GLOBALSINDEX);
    }
  });
  if (status != 0) {
    DebugLog("XSellWindow: the script functions could not be bound");
    lua_pop(L, 1);
  }
}

void TXSellWindow::Init(const TWindowStyle& style)
{
  config_ = style.GetString("config", kDefaultConfig);
  autoExpand_ = style.GetBool("autoexpand", false);
}

void TXSellWindow::Hide(const TString& name)
{
  if (TWindow* w = FindChild(name, -1)) w->SetFlags(w->GetFlags() & ~kWindowVisible);
}

bool TXSellWindow::SetupXSell()
{
  TXmlNode document;
  const bool read = document.Load(config_);
  TXmlNode* xsell = read ? document.FindChild("xsell") : nullptr;
  int count = 0;
  if (xsell) {
    for (const auto& child : xsell->GetChildren()) {
      if (child->GetName() != "gameinfo") continue;
      // Other elements use up no number. The seventh gameinfo fills descrip7 and gameLinks_[6]; an
      // eighth ends the loop before it could write past the array.
      if (count == kGameCount) break;
      ++count;
      TWindow* description = FindChild(TString::Format("descrip%d", count), -1);
      if (description && description->IsKindOf(&TText::ClassId)) {
        TString text = child->GetAttribute("description");
        const TString linkText = child->GetAttribute("linktext");
        if (linkText.Length()) {
          text += " <u><font color=\"003cff\"><a id='";
          text += TString::Format("xsellbutton%d", count);
          text += "'>";
          text += linkText;
          text += "</a></font></u>";
        }
        static_cast<TText*>(description)->SetText(text);
      }
      // Stored even when the layout has no description window, since LaunchGameLink needs only the
      // number.
      gameLinks_[count - 1] = child->GetAttribute("link");
    }
    if (TXmlNode* site = xsell->FindChild("sitelink"))
      siteLink_ = site->GetAttribute("link");
    else
      Hide("gamesite");
    if (TXmlNode* centre = xsell->FindChild("centertext")) {
      const char* keys[] = {"text1", "text2"};
      for (int i = 0; i < 2; ++i) {
        TWindow* w = FindChild(TString::Format("centertext%d", i + 1), -1);
        if (w && w->IsKindOf(&TText::ClassId)) static_cast<TText*>(w)->SetText(centre->GetAttribute(keys[i]));
      }
    }
  } else {
    DebugLog("XSellWindow: '%s' is missing or has no \"xsell\" element; no cross-sell window", config_.CStr());
    SetFlags(GetFlags() & ~kWindowVisible);
  }
  // With three games read, the windows numbered 4 to 8 are hidden.
  for (int k = count + 1; k <= 8; ++k) {
    Hide(TString::Format("descrip%d", k));
    Hide(TString::Format("xsellbutton%d", k));
  }
  // The layout gave each window's centre: move it to be its top-left instead.
  TString placed[kGameCount + 3];
  for (int i = 0; i < kGameCount; ++i) placed[i] = TString::Format("xsellbutton%d", i + 1);
  placed[kGameCount] = "sitelogo";
  placed[kGameCount + 1] = "tessalinelogo";
  placed[kGameCount + 2] = "gamesite";
  for (const TString& name : placed) {
    TWindow* w = FindChild(name, -1);
    if (!w) continue;
    TRect r = w->GetScreenRect();
    // Both corners are converted, so that position and size are in the parent's coordinates before
    // half the size is taken off.
    if (autoExpand_ && w->GetParent()) {
      const TPoint topLeft = w->GetParent()->ScreenToLocal(TPoint(r.left, r.top));
      const TPoint bottomRight = w->GetParent()->ScreenToLocal(TPoint(r.right, r.bottom));
      r = TRect(topLeft.x, topLeft.y, bottomRight.x, bottomRight.y);
    }
    // A child at 100, 300 measuring 100 by 40 moves to 50, 280. The shift starts from the present
    // position, so it is meant to run once for each layout.
    w->MoveTo(r.left - (r.right - r.left) / 2, r.top - (r.bottom - r.top) / 2);
  }
  return xsell != nullptr;
}

bool TXSellWindow::IsWebLink(const TString& link)
{
  return StartsWithNoCase(link, "http://") || StartsWithNoCase(link, "https://");
}

void TXSellWindow::LaunchGameLink(int n)
{
  // Checked before indexing: 0 picks the site link, 3 picks gameLinks_[2].
  if (n < 0 || n > kGameCount) return;
  const TString& link = n == 0 ? siteLink_ : gameLinks_[n - 1];
  // Only web links go to the browser: the file names no programs or local files to open.
  if (!IsWebLink(link)) {
    DebugLog("XSellWindow: link %d '%s' is not an http or https address; not opened", n, link.CStr());
    return;
  }
  TPlatform* platform = TPlatform::GetInstance();
  if (!platform || !platform->OpenUrl(link)) DebugLog("XSellWindow: could not open '%s'", link.CStr());
}
