// TVLGameInterface: the game's own interface panel: the hint button with its recharge, the menu
// button, and three mode buttons on a dial that turns the current mode to the top. The modes are
// the notebook (state 0), the camera (1) and the bugs film (3); the level logic selects them.
#pragma once

#include "game/play/panel/tzrgameinterface.h"

class TVLGameInterface : public TZRGameInterface {
 public:
  static constexpr int kDialX = 939;
  static constexpr int kDialY = 640;
  static constexpr int kDialRadius = 50;
  static constexpr float kDialRate = 4.0f;

  explicit TVLGameInterface(TZRLevel& level);

  void Draw() override;
  void Load(int stage) override;
  bool OnMouseDown(const TPlatformEvent& event) override;
  bool OnMouseMove(const TPlatformEvent& event) override;
  void SelectState(int index) override;
  void Update(float dt) override;
  void OnMenuClick(const TPlatformEvent& event) override;
  int HitTestButtons(int x, int y) override;

  void TurnDial(int turning, int button);
  // 5000 Z + 3000 ms, computed wide and kept within 32 bits.
  static int GameHintRecharge(int levelNumber);

  float DialAngle() const { return dialAngle_; }
  float DialTarget() const { return dialTarget_; }
  bool DialTurning() const { return dialTurning_ != 0; }
  bool InstantSwitch() const { return instantSwitch_; }

 private:
  void PlaceDialButtons();
  // The mode button showing a state index (1 notebook, 2 camera, 3 ear), or -1.
  static int DialButtonOfState(int state);

  float dialAngles_[3] = {0, 0, 0};
  int dialTurning_ = 0;
  float dialAngle_ = 0.0f;
  float dialTarget_ = 0.0f;
  int dialCentreX_ = 0;
  int dialCentreY_ = 0;
  int dialRadius_ = 0;
  TTextureRef ringImage_;
  bool instantSwitch_ = false;
};
