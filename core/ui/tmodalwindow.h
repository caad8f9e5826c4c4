// TModalWindow: one layer of the modal stack, with its clock, task list, focus child, covering set and hot keys.
#pragma once

#include <map>
#include <memory>
#include <set>

#include "core/base/tclock.h"
#include "core/base/ttask.h"
#include "core/ui/twindow.h"

class TModalWindow : public TWindow {
 public:
  TModalWindow();
  ~TModalWindow() override;
  MG_WINDOW_CLASS(TModalWindow, TWindow)

  bool OnActivate() override;
  void PostInit(const TWindowStyle& style) override;
  bool OnMessage(TMessage* message) override;
  bool OnChar(uint8_t byte) override;
  bool OnKeyDown(int key, int modifiers) override;
  void OnSetFocus(TWindow* previous) override;
  // The one operation a modal adds: keyText names a key ("ctrl-s", "@p"); an empty button name
  // removes the key.
  virtual void RegisterHotKey(const TString& keyText, const TString& buttonName);

  // Tasks of this layer (the window animations), run by the manager while it is the top.
  void AddTask(std::unique_ptr<TTask> task);
  void RunTasks(int phase);
  void DeleteAllTasks();
  // Null only while the layer is being destroyed.
  TTaskList* GetTaskList() { return tasks_.get(); }

  TClock& GetClock() { return clock_; }
  TWindow* GetFocusChild() const { return focusChild_; }
  void SetFocusChild(TWindow* window);
  void SetCoveringChild(TWindow* child, bool covers);
  bool IsCoveredBy(TWindow* child) const { return covering_.count(child) != 0; }

  // Lower-cased with the modifiers in a fixed order and the key upper-cased: "shift-ctrl-S", "@X".
  static TString ParseHotKey(const TString& text);
  // The button under this layer with that name, pressed; a log line when there is none.
  void PressHotKeyButton(const TString& buttonName);
  const std::map<TString, TString>& GetHotKeys() const { return hotKeys_; }

  // Presses a button found by name or by the default walk; the widgets install these two.
  // press: true when the window is a button and was pressed. sendPress: sends the button's press
  // messages; true when the button left the window tree meanwhile.
  using TButtonPress = bool (*)(TWindow* window);
  using TButtonSendPress = bool (*)(TWindow* window);
  // Finds the visible default and cancel buttons of a layer.
  using TFindDefault = void (*)(TWindow* layer, TWindow** defaultButton, TWindow** cancelButton);
  static void SetButtonHooks(TButtonPress press, TButtonSendPress sendPress, TFindDefault findDefault);
  static void GetButtonHooks(TButtonPress* press, TButtonSendPress* sendPress, TFindDefault* findDefault);

 private:
  std::unique_ptr<TTaskList> tasks_;
  TWindow* focusChild_ = nullptr;
  std::set<TWindow*> covering_;
  TClock clock_;
  std::map<TString, TString> hotKeys_;
  bool dying_ = false; // set first in the destructor: the children's goodbyes touch no layer state
};
