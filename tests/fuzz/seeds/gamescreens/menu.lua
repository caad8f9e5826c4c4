-- The main menu with the game's buttons, and the game's global functions.
MakeDialog {
  MainMenu {
    name = "mainmenu", x = 0, y = 0, w = 1024, h = 768,
    Text { name = "welcome", label = "#Hello", x = 740, y = 205, w = 260, h = 40 },
    ZRMenuButton { name = "play", x = 870, y = 300, graphics = { "a", "b", "c" }, command = function() PlaySfx("x.ogg") end },
    ZRMenuButton { name = "quit", x = 870, y = 364, command = function() ShowQuitGameWindow() end },
    Button { name = "lampswitch", x = 55, y = 387, w = 15, h = 23, command = function() EnableButton("play", false) end },
  },
}
EnableButton("play", true)
EnableButton("nowhere", false)
PlaySfx("")
LogScreenError("a screen said this")
local m = WaitForMessage()
