-- The demo screen the game opens with until the game shell's own screens arrive: a title, a
-- picture, an animated sprite, a fountain of sparks and a button that ends the game (Escape
-- presses it too; so does the window's close box).
local white = { "fonts/georgia.mvec", 48, { 1, 1, 1, 1 } }
local hint = { "fonts/default.mvec", 18, { 0.8, 0.85, 0.9, 1 } }

MakeDialog {
  Text { name = "title", label = "Velmora", font = white, x = 40, y = 30, w = 560, h = 70 },
  Bitmap { name = "picture", image = "images/demo.png", x = 240, y = 200 },
  Text { name = "hint", label = "Press the button, or Escape, to leave.", font = hint,
         x = 40, y = 470, w = 560, h = 30 },
  Button {
    name = "leave", x = 320, y = 520, cancel = true, default = true,
    -- A button's layers: normal, pressed, rollover.
    graphics = { "images/button_normal.png", "images/button_down.png", "images/button_over.png" },
    sound = "audio/sfx/click.ogg",
    command = function() PostMessage(CreateNamedMessage(kQuitNow, "leave")) end,
    Text { name = "leavelabel", label = "Leave", font = hint, flags = kHAlignCenter + kVAlignCenter,
           w = 160, h = 44 },
  },
}

ShowAnimatedSprite("anim/spinner", 640, 40)
DemoScreenEffect("assets/fx/fountain.lua", 560, 200, 220, 300)

-- The screen is built; what the script returns runs as its coroutine, which may wait. Waiting
-- runs the button's command when it is pressed (or Escape presses it).
return function()
  while true do
    WaitForMessage()
  end
end
