-- The game's first script: it defines what the game's native code calls (ShowGameWindow,
-- UpdatePlayerChoices, mainMenuOpenSound) and returns the screen flow as the script's coroutine,
-- which waits for messages for as long as the game runs (scripts/shellflow.lua).
if not LogoWindow then
  -- An entry point that has not registered the game's screens: say so, and offer a way out.
  DebugOut("mainloop.lua: the game's screen types are not registered; the screens cannot run")
  MakeDialog {
    Text { name = "noscreens", label = "#The game's screens are not available in this build.",
           font = { "fonts/georgia.mvec", 24, { 1, 1, 1, 1 } }, x = 40, y = 200, w = 720, h = 60 },
    Button { name = "leave", x = 320, y = 320, w = 160, h = 44, cancel = true, default = true,
             command = function() PostMessage(CreateNamedMessage(kQuitNow, "leave")) end,
             Text { name = "label", label = "#Quit", font = { "fonts/georgia.mvec", 24, { 1, 1, 1, 1 } },
                    flags = kHAlignCenter + kVAlignCenter, w = 160, h = 44 } },
  }
  return function()
    while true do
      WaitForMessage()
    end
  end
end
return ReadFile("scripts/shellflow.lua")
