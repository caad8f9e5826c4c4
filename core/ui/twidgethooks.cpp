// Connects the widgets to the modal layers' Enter, Escape and hot keys and to the window script's functions.
#include "core/ui/twidgethooks.h"

#include "core/ui/tbutton.h"
#include "core/ui/tmodalwindow.h"
#include "core/ui/ttext.h"
#include "core/ui/twindowscript.h"

namespace {

TButton* AsButton(TWindow* window)
{
  return window && window->IsKindOf(&TButton::ClassId) ? static_cast<TButton*>(window) : nullptr;
}

TText* AsText(TWindow* window)
{
  return window && window->IsKindOf(&TText::ClassId) ? static_cast<TText*>(window) : nullptr;
}

} // namespace

void InstallWidgetHooks()
{
  TModalWindow::SetButtonHooks(
      [](TWindow* window) {
        TButton* button = AsButton(window);
        if (!button) return false;
        button->Press();
        return true;
      },
      [](TWindow* window) {
        TButton* button = AsButton(window);
        return button ? button->SendPressMessages() : false;
      },
      [](TWindow* layer, TWindow** defaultButton, TWindow** cancelButton) {
        FindDefault finder;
        if (layer) layer->VisitChildren(finder);
        *defaultButton = finder.defaultButton;
        *cancelButton = finder.cancelButton;
      });

  TWidgetScriptHooks hooks;
  hooks.isText = [](TWindow* window) { return AsText(window) != nullptr; };
  hooks.getText = [](TWindow* window) {
    TText* text = AsText(window);
    return text ? text->GetText() : TString();
  };
  hooks.setText = [](TWindow* window, const TString& value) {
    if (TText* text = AsText(window)) text->SetText(value);
  };
  hooks.isButton = [](TWindow* window) { return AsButton(window) != nullptr; };
  hooks.buttonLabel = [](TWindow* window) {
    TButton* button = AsButton(window);
    return button ? button->FindLabel() : nullptr;
  };
  hooks.setCommand = [](TWindow* window, std::unique_ptr<TLuaFunction> command) {
    if (TButton* button = AsButton(window))
      button->SetAction(command ? std::make_unique<TButton::LuaAction>(std::move(command)) : nullptr);
  };
  hooks.getToggle = [](TWindow* window) {
    TButton* button = AsButton(window);
    return button && button->GetToggleState();
  };
  hooks.setToggle = [](TWindow* window, bool on) {
    if (TButton* button = AsButton(window)) button->SetToggleState(on);
  };
  TWindowScript::SetWidgetHooks(hooks);
}
