-- Back to the main menu from the pause menu?
ReadFile("scripts/question.lua")
QuestionDialog("yesno_menu", "ask_menu", {
  SmallButton("yes", "yes", 170, 190, function() CloseGameToMenu() end),
  SmallButton("no", "no", 330, 190, function() CloseWindow() end, { cancel = true }),
})
