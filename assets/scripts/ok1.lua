-- A message with one OK button; the body and title labels come with the dialog's table.
ReadFile("scripts/question.lua")
local body = (gDialogTable and gDialogTable.body) or ""
QuestionDialog("ok1", body, {
  SmallButton("ok", "ok", 250, 190, function() CloseWindow() end, { default = true, cancel = true }),
})
