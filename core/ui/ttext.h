// TText: a window showing a block of mark-up text, with string-table labels, scrolling, rotation and links.
#pragma once

#include "core/base/tstring.h"
#include "core/base/tvec.h"
#include "core/ui/twindow.h"

class TTextLayout;

class TText : public TWindow {
 public:
  TText();
  ~TText() override;
  MG_WINDOW_CLASS(TText, TWindow)

  // Factory of the window type "Text".
  static std::unique_ptr<TWindow> Create();
  static TWindowFactory GetCreator() { return &TText::Create; }

  void Init(const TWindowStyle& style) override;
  void Draw() override;
  void OnScroll(float fraction, int extra) override;
  bool OnMouseDown(const TPoint& point) override;
  bool OnMouseUp(const TPoint& point) override;
  bool OnMouseMove(const TPoint& point) override;
  bool OnMouseLeave() override;
  // The two operations a text window adds; the text edit overrides both.
  virtual void SetText(const TString& text);
  virtual TString GetText() const;

  // Creates the layout and sizes the window; false (nothing created) when either size is 0.
  bool CreateLayout(const TString& text, int width, int height, int flags, const TString& fontName, int pointSize,
                    const TVec4& colour);
  void SetRotation(float degrees, int originX, int originY);

  // The label as shown: "#word" loses the "#", numbers stay, other labels come from the string table.
  static TString LookUpLabel(const TString& label);

  TTextLayout* GetLayout() const { return layout_; }
  int GetPadding() const { return padding_; }
  float GetScale() const { return scale_; }
  const TString& GetPressedLink() const { return pressedLink_; }

 private:
  TTextLayout* layout_ = nullptr;
  float scale_ = 1.0f;
  float alpha_ = 1.0f;
  int32_t padding_ = 0;
  float scrollBias_ = 0.5f;
  TString pressedLink_;
};
