-- The options with the game's sliders, and the settings' functions.
MakeDialog {
  OptionsWindow {
    name = "options", x = 0, y = 0, w = 1024, h = 768,
    ZRSlider { name = "sfxlevelslider", x = 437, y = 276, w = 300, h = 36, horizontal = true, rollw = 36 },
    ZRSlider { name = "musiclevelslider", x = 437, y = 336, w = 300, h = 36, horizontal = true, rollw = 36 },
    DragWindow { name = "drag", x = 10, y = 10, w = 100, h = 100 },
  },
}
SetCurrProfile("Ann")
local n = GetNumUsers()
local used = IsNameInUse("Ann")
SaveSettings()
local ready = SettingsInited()
