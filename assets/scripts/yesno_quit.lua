-- Quit the game?
ReadFile("scripts/question.lua")
QuestionDialog("yesno_quit", "ask_quit", {
  SmallButton("yes", "yes", 170, 190, function() QuitGame() end),
  SmallButton("no", "no", 330, 190, function() CloseWindow() end, { cancel = true }),
})
