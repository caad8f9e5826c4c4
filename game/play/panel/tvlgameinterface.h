// TVLGameInterface: the game's own interface panel: the hint button with its recharge, the menu
// button, and three mode buttons on a dial that turns the current mode to the top. The modes are
// the notebook, the camera and the bugs film (this panel has no telephone); the level logic
// selects them.
#pragma once

#include "game/play/panel/tzrgameinterface.h"

class TVLGameInterface : public TZRGameInterface {
 public:
  static constexpr int kDialX = 939;
  static constexpr int kDialY = 640;
  static constexpr int kDialRadius = 50;
  static constexpr float kDialRate = 4.0f;
  // The mode buttons on the dial, in the base panel's button slots between the hint and the menu.
  enum EDialButton : int { kNotebookButton = 1, kPhotoButton = 2, kEarButton = 3 };
  static constexpr int kDialButtons = 3;

  explicit TVLGameInterface(TZRLevel& level);

  void Draw() override;
  bool HidesSide() const override;
  void Load(int stage) override;
  bool OnMouseDown(const TPlatformEvent& event) override;
  bool OnMouseMove(const TPlatformEvent& event) override;
  void SelectState(int index) override;
  void Update(float dt) override;
  void OnMenuClick(const TPlatformEvent& event) override;
  int HitTestButtons(int x, int y) override;

  void TurnDial(int turning, int button);
  // 8 s on the first level and 5 s more on each later one; computed wide and kept within 32 bits,
  // never below 0.
  static int GameHintRecharge(int levelNumber);

  float DialAngle() const { return dialAngle_; }
  float DialTarget() const { return dialTarget_; }
  bool DialTurning() const { return dialTurning_ != 0; }
  bool InstantSwitch() const { return instantSwitch_; }

 private:
  void PlaceDialButtons();
  // The mode button showing a state index, or -1.
  static int DialButtonOfState(int state);
  static bool IsDialButton(int button) { return button >= kNotebookButton && button < kNotebookButton + kDialButtons; }

  // Each mode button's angle on the dial, in button order.
  float dialAngles_[kDialButtons] = {0, 0, 0};
  int dialTurning_ = 0;
  float dialAngle_ = 0.0f;
  float dialTarget_ = 0.0f;
  int dialCentreX_ = 0;
  int dialCentreY_ = 0;
  int dialRadius_ = 0;
  TTextureRef ringImage_;
  bool instantSwitch_ = false;
};
