-- The display could not switch to the mode asked for.
ReadFile("scripts/question.lua")
QuestionDialog("ok_screen", "screenmessage", {
  SmallButton("ok", "ok", 250, 190, function() CloseWindow() end, { default = true, cancel = true }),
})
