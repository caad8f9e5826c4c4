-- The pause menu over the play field.
MakeDialog {
  FadeWindow {
    name = "PauseWindow", x = 0, y = 0, w = 1024, h = 768,
    Bitmap { name = "pauseboard", image = "menu/pause_bg", x = 282, y = 149 },
    Caption("pausetitle", "pause_title", 302, 180, 420, 50, gFontHeading),
    -- Escape goes back to the level, as Resume does.
    MenuButton("resume", "pause_resume", 512, 280, function() CloseFade("PauseWindow", "CloseWindow()") end,
               { cancel = true }),
    MenuButton("pauseoptions", "menu_options", 512, 350, function() DoModal("scripts/options.lua") end),
    MenuButton("tomenu", "pause_menu", 512, 420, function() DoModal("scripts/yesno_menu.lua") end),
    MenuButton("pausequit", "menu_quit", 512, 490, function() ShowQuitGameWindow() end),
  },
}
