-- The play field in its fade window, closed by name afterwards.
MakeDialog {
  FadeWindow {
    name = "GameWindow", x = 0, y = 0, w = 1024, h = 768,
    ZRGameWindow { name = "playfield", x = 0, y = 0, w = 1024, h = 768 },
  },
}
CloseFade("GameWindow", "", "false")
CloseFade("GameWindow", "x = 1", "true")
