-- The chooser with the game's text field.
function UpdatePlayerChoices(current, count, names, extra) end
MakeDialog {
  ChoosePlayerWindow {
    name = "chooser", x = 0, y = 0, w = 1024, h = 768,
    TextEdit { name = "nameedit", x = 362, y = 560, w = 300, h = 40, maxchars = 12 },
    Button { name = "addbutton", x = 362, y = 620, w = 100, h = 40 },
  },
}
local m = WaitForMessage()
