-- A yes/no question whose text comes with the dialog's table (body); it answers "yes" or "no".
ReadFile("scripts/question.lua")
local body = (gDialogTable and gDialogTable.body) or ""
QuestionDialog("yesno_ask", body, {
  SmallButton("yes", "yes", 170, 190, function() CloseWindow("yes") end),
  SmallButton("no", "no", 330, 190, function() CloseWindow("no") end, { cancel = true }),
})
