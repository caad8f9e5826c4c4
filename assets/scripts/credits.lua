-- The credits scrolling over their board, and back.
MakeDialog {
  Bitmap { name = "creditsbackground", image = "menu/credits_bg", x = 0, y = 0 },
  -- Below the board's heading and its rule, so the text never runs over them.
  CreditsWindow {
    name = "credits", x = 200, y = 246, w = 620, h = 398,
    file = "text/credits.txt", font = "fonts/georgia.mvec", fontsize = 20,
    fontcolor = FColor(0.2, 0.14, 0.08, 1), headercolor = FColor(0.5, 0.1, 0.05, 1),
    highlightcolor = FColor(0.35, 0.2, 0.05, 1), speed = 40,
  },
  SmallButton("creditsback", "back", 512, 680, function() CloseWindow() end, { cancel = true }),
}
