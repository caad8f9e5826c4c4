// The options' volume sliders are dragged by their light, with the pointer through the window
// manager: press on the light, move, release.
#include "core/base/tplatformevent.h"
#include "game/shell/widgets/tguislider.h"
#include "screens_fixture.h"

namespace screentest {
namespace {

// Builds a window holding one volume slider and feeds pointer events to the window manager instead
// of calling the slider, so hit testing and drag capture take part. The light's position, the drag
// state and the stored volume are checked against one another.
TEST_F(ScreenTest, AVolumeSliderIsDraggedByItsLight) {
  UseGameAssets();
  Build("OptionsWindow{ name = 'options', w = 1024, h = 768,"
        " ZRSlider{ name = 'sfxlevelslider', x = 437, y = 276, w = 300, h = 36, rollw = 36,"
        " roll = 'menu/light_on', rollover = 'menu/light_lit' } }");
  auto* slider = Find<TGUI_Slider>("sfxlevelslider");
  ASSERT_NE(slider, nullptr);
  TZRGameSettings& settings = *TZRGameSettings::Get();
  ASSERT_EQ(settings.GetSfxVolume(), 50);
  const int lightX = slider->GetLightX(), lightY = slider->GetLightY();
  // The light's centre follows the volume along the full width: 50 of 100 on 300 pixels is 150
  // from the left edge.
  EXPECT_EQ(lightX, 437 + 150);
  auto send = [&](TPlatformEvent::EKind kind, int x) {
    TPlatformEvent event;
    event.kind = kind;
    event.x = x;
    event.y = lightY;
    manager->HandleEvent(event);
  };
  send(TPlatformEvent::kMouseMove, lightX);
  send(TPlatformEvent::kLeftDown, lightX);
  EXPECT_TRUE(slider->IsDragging());
  for (int step = 1; step <= 9; ++step) send(TPlatformEvent::kMouseMove, lightX + 10 * step);
  send(TPlatformEvent::kLeftUp, lightX + 90);
  EXPECT_FALSE(slider->IsDragging());
  EXPECT_EQ(slider->GetLightX(), lightX + 90);
  // Ninety of 300 pixels is 30 volume steps, so 50 becomes 80.
  EXPECT_EQ(settings.GetSfxVolume(), 80);
}

}  // namespace
}  // namespace screentest
