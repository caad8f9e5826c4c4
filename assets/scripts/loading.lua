-- The loading screen; it asks for the play field (ShowGameWindow) once the level is in.
MakeDialog {
  LoadingWindow { name = "loading", x = 0, y = 0, w = 1024, h = 768 },
}
