-- The credits scrolling over their board, and back.
MakeDialog {
  Bitmap { name = "creditsbackground", image = "menu/credits_bg", x = 0, y = 0 },
  CreditsWindow {
    name = "credits", x = 200, y = 220, w = 620, h = 420,
    file = "text/credits.txt", font = "fonts/georgia.mvec", fontsize = 20,
    fontcolor = FColor(0.2, 0.14, 0.08, 1), headercolor = FColor(0.5, 0.1, 0.05, 1), speed = 40,
  },
  SmallButton("creditsback", "back", 512, 680, function() CloseWindow() end, { cancel = true }),
}
