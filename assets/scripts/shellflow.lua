-- The game's screen flow: the logo, the player choice when nobody has played yet, then the main
-- menu for as long as the game runs. The play field, the pause menu and the questions are opened
-- from the menu's buttons and from the game itself (ShowGameWindow, pause.lua, yesno_quit.lua).
ReadFile("scripts/screens.lua")

mainMenuOpenSound = "audio/sfx/menu_open.ogg"

-- The loading window asks for the play field once the level is in.
function ShowGameWindow()
  DoModal("scripts/game.lua")
end

-- The chooser fills its own buttons; until it is built there is nothing to fill.
function UpdatePlayerChoices(current, count, names, extra)
end

-- A screen file that fails is logged by OpenScreen; a broken menu leaves this plain one, which
-- can still end the game.
local function FallbackMenu()
  local id = PushModal("fallback")
  MakeDialog {
    Text { name = "fallbacktext", label = "#The menu could not be shown (see the log).", font = gFontText,
           flags = kHAlignCenter + kVAlignCenter, x = 112, y = 300, w = 800, h = 60 },
    SmallButton("fallbackquit", "menu_quit", 512, 420, function() QuitGame() end, { cancel = true }),
  }
  DoFitToChildren()
  WaitForCloseMessage(id)
end

local function MenuLoop()
  while true do
    if not DoModal("scripts/mainmenu.lua") then
      FallbackMenu()
    end
  end
end

-- The game starts this again when a script error stopped the screens: the main menu.
function MenuFlow()
  return MenuLoop
end

return function()
  DoModal("scripts/logo.lua")
  if GetNumUsers() == 0 then
    DoModal("scripts/chooseplayer.lua")
  end
  MenuLoop()
end
