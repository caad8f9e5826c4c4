-- The loading, logo, about and credits screens; the credits read this very file.
function ShowGameWindow() end
MakeDialog { LoadingWindow { name = "loading", x = 0, y = 0, w = 1024, h = 768 } }
MakeDialog { LogoWindow { name = "logo", x = 0, y = 0, w = 1024, h = 768, closeByTime = true } }
MakeDialog { AboutScreen { name = "about_movie", x = 0, y = 0, w = 1024, h = 768 } }
MakeDialog {
  CreditsWindow {
    name = "credits", x = 200, y = 220, w = 620, h = 420, file = "fuzz/window.lua", fontsize = 20,
    fontcolor = FColor(0.2, 0.14, 0.08, 1), headercolor = FColor(0.5, 0.1, 0.05, 1), speed = 40,
  },
}
CloseGameToMenu()
