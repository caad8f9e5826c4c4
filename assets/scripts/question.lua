-- The board of the yes/no and OK dialogs: a question text and its buttons, centred.
function QuestionDialog(name, question, buttons)
  local description = {
    name = name, x = 262, y = 254, w = 500, h = 260,
    Bitmap { name = name .. "board", image = "menu/question_bg", x = 0, y = 0 },
    -- Inside the parchment with a margin, so that no line runs up against its edge.
    Text { name = name .. "text", label = question, font = gFontDark, flags = kHAlignCenter + kVAlignCenter,
           x = 60, y = 40, w = 380, h = 110 },
  }
  for _, b in ipairs(buttons) do table.insert(description, b) end
  MakeDialog { Window(description) }
  -- A dialog opened with DisplayDialog is not fitted to its children by the opener.
  DoFitToChildren()
end
