// The framework's own window types, registered with every window manager and window script as they are made.
#include "core/ui/tbutton.h"
#include "core/ui/timage.h"
#include "core/ui/tslider.h"
#include "core/ui/ttext.h"
#include "core/ui/ttextedit.h"
#include "core/ui/twidgethooks.h"
#include "core/ui/twindow.h"
#include "core/ui/twindowmanager.h"
#include "core/ui/twindowscript.h"
#include "core/ui/txsellwindow.h"

const std::vector<std::pair<const char*, TWindowFactory>>& FrameworkWindowTypes()
{
  // One line per window class that scripts create by type name.
  static const std::vector<std::pair<const char*, TWindowFactory>> types = {
      {"Bitmap", &TImage::Create},
      {"Button", &TButton::Create},
      {"Slider", &TSlider::Create},
      {"Text", &TText::Create},
      {"TextEdit", &TTextEdit::Create},
      {"Window", &TWindow::Create},
      {"XSellWindow", &TXSellWindow::Create},
  };
  // The widgets answer the modal layers and the window script from the first use on.
  static const bool hooked = (InstallWidgetHooks(), true);
  (void)hooked;
  return types;
}

void RegisterFrameworkWindowTypes(TWindowManager& manager)
{
  for (const auto& [name, factory] : FrameworkWindowTypes()) manager.RegisterWindowType(name, factory);
}
