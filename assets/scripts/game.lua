-- The play field inside the fade window the transitions close.
MakeDialog {
  FadeWindow {
    name = "GameWindow", x = 0, y = 0, w = 1024, h = 768,
    ZRGameWindow { name = "playfield", x = 0, y = 0, w = 1024, h = 768 },
  },
}
