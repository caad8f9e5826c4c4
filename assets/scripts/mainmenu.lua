-- The main menu: the room behind, the lamp the menu lights, and the board of buttons.
local x = 870
MakeDialog {
  Bitmap { name = "menubackground", image = "menu/background", x = 0, y = 0 },
  MainMenu {
    name = "mainmenu", x = 0, y = 0, w = 1024, h = 768,
    -- Room for two lines: a long name goes under the greeting.
    Text { name = "welcome", label = "#", font = gFontText, flags = kHAlignCenter + kVAlignCenter,
           x = 740, y = 192, w = 260, h = 64 },
    MenuButton("play", "menu_play", x, 300, function()
      -- A level is played for a stored player only: without one, the chooser comes first.
      if not HasCurrentPlayer() then
        DoModal("scripts/chooseplayer.lua")
        SetWelcomeName()
        if not HasCurrentPlayer() then return end
      end
      -- Back from the last level, the menu says the game is over and offers to begin again.
      repeat
        DoModal("scripts/loading.lua")
        if not ProgressSaved() then DisplayDialog { "scripts/ok1.lua", body = "save_failed", title = "" } end
      until not GameFinished() or DisplayDialog { "scripts/yesno_ask.lua", body = "game_finished" } ~= "yes"
    end),
    MenuButton("options", "menu_options", x, 364, function() DoModal("scripts/options.lua") end),
    MenuButton("credits", "menu_credits", x, 428, function() DoModal("scripts/credits.lua") end),
    MenuButton("about", "menu_about", x, 492, function() DoModal("scripts/about.lua") end),
    MenuButton("players", "menu_players", x, 556, function()
      DoModal("scripts/chooseplayer.lua")
      SetWelcomeName()
    end),
    MenuButton("quit", "menu_quit", x, 620, function() ShowQuitGameWindow() end),
    -- The lamp's switch plate: a menu button, so that the menu sees the pointer over it too
    -- (the hand cursor, the light that follows the pointer).
    ZRMenuButton { name = "lampswitch", x = 55, y = 387, w = 15, h = 23, command = function() SwitchLight() end },
  },
}
SetWelcomeName()
ShowUserFileNoticeOnce()
