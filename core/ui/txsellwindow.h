// TXSellWindow: the screen advertising other games, filled from "xsell/xsell.xml" by the script's SetupXSell.
#pragma once

#include "core/base/tstring.h"
#include "core/ui/twindow.h"

class TXSellWindow : public TWindow {
 public:
  static constexpr int kGameCount = 7;

  // Binds the script functions SetupXSell and LaunchGameLink to this window.
  TXSellWindow();
  ~TXSellWindow() override;
  MG_WINDOW_CLASS(TXSellWindow, TWindow)

  // Factory of the window type "XSellWindow".
  static std::unique_ptr<TWindow> Create();
  static TWindowFactory GetCreator() { return &TXSellWindow::Create; }
  static TWindowFactory GetTypeId() { return &TXSellWindow::Create; }

  // Reads only "config" and "autoexpand": the layout script places the children itself.
  void Init(const TWindowStyle& style) override;

  // Fills and places the child windows from the file; false when the file gave no "xsell".
  bool SetupXSell();
  // 0 the site link, 1 to 7 a game link; only http and https links are opened.
  void LaunchGameLink(int n);

  const TString& GetGameLink(int n) const { return gameLinks_[n >= 1 && n <= kGameCount ? n - 1 : 0]; }
  const TString& GetSiteLink() const { return siteLink_; }
  const TString& GetConfig() const { return config_; }
  void SetConfig(const TString& config) { config_ = config; }
  bool GetAutoExpand() const { return autoExpand_; }

  // Whether a link may be handed to the system's web browser.
  static bool IsWebLink(const TString& link);

 private:
  void BindScriptFunctions();
  void Hide(const TString& name);

  TString gameLinks_[kGameCount];
  TString siteLink_;
  TString config_;
  bool autoExpand_ = false;
};
