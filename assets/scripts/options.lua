-- The options: full screen, the two volumes, mute, and back (saving them).
-- A slider as high as its light (36), so the light is not cut at the slider's edges; y is the top
-- of its 28-high background.
local slider = function(name, y)
  return ZRSlider {
    name = name, x = 437, y = y - 4, w = 300, h = 36, horizontal = true,
    bg = "menu/slider_bg", roll = "menu/light_on", rollover = "menu/light_lit", rollw = 36,
    soundpress = gClickSound,
  }
end
-- A small on/off button with its label: its pictures are off, on, off under the pointer and on
-- under the pointer; a toggle the game cannot use is drawn faint.
local toggle = function(name, label, x, command)
  return ZRMenuButton {
    name = name, type = kToggle, x = x, y = 400, w = 140, h = 48, sound = gClickSound,
    graphics = { "menu/smallbutton_normal", "menu/smallbutton_pressed", "menu/smallbutton_hover",
                 "menu/smallbutton_pressed" },
    disabledimage = "menu/smallbutton_disabled",
    command = command,
    -- A size below the other buttons': "Full screen" clears the rims of its small button.
    Text { name = "label", label = label, font = { gFontButton[1], 20, gFontButton[3] },
           flags = kHAlignCenter + kVAlignCenter, w = 140, h = 48 },
  }
end
MakeDialog {
  OptionsWindow {
    name = "options", x = 0, y = 0, w = 1024, h = 768,
    Bitmap { name = "optionsbackground", image = "menu/options_bg", x = 0, y = 0 },
    Text { name = "sfxcaption", label = "options_sfx", font = gFontDark, x = 262, y = 280, w = 170, h = 28 },
    slider("sfxlevelslider", 280),
    Text { name = "musiccaption", label = "options_music", font = gFontDark, x = 262, y = 340, w = 170, h = 28 },
    slider("musiclevelslider", 340),
    toggle("fullscreen", "options_fullscreen", 392, function() ToggleFullScreen() end),
    toggle("mute", "options_mute", 552, function() ToggleSoundMute() end),
    SmallButton("optionsback", "back", 512, 600, function()
      SaveOptions()
      CloseWindow()
    end, { cancel = true }),
  },
}
