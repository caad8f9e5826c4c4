-- The player chooser: six player slots, a name field, and add, rename, delete and play.
local slots = {}
for k = 0, 5 do
  slots[k + 1] = Button {
    name = "button" .. k, type = kRadio, x = 362, y = 250 + 48 * k,
    graphics = { "menu/slot_normal", "menu/slot_pressed", "menu/slot_hover", "menu/slot_on" },
    Text { name = "label", label = "#", font = gFontDark, flags = kHAlignCenter + kVAlignCenter, w = 300, h = 44 },
  }
end

-- The script's half of the list: names in the slots, empty slots hidden, the current one on.
function UpdatePlayerChoices(current, count, names, extra)
  local shown = table.getn(names)
  for k = 0, 5 do
    local name = "button" .. k
    if k < shown then
      EnableWindow(name, true)
      SetLabel(name, names[k + 1])
      SetButtonToggleState(name, k == current)
    else
      SetButtonToggleState(name, false)
      EnableWindow(name, false)
    end
  end
  EnableButton("addbutton", false)
end

local function Chosen()
  return GetCurrentSelectedProfile()
end

MakeDialog {
  ChoosePlayerWindow {
    name = "chooser", x = 0, y = 0, w = 1024, h = 768,
    Bitmap { name = "chooserbackground", image = "menu/chooser_bg", x = 0, y = 0 },
    Group(slots),
    TextEdit { name = "newname", label = GetString("choose_hint"), clearinitial = true, enablewindow = "addbutton",
               font = gFontDark, x = 362, y = 545, w = 300, h = 34, length = 16 },
    SmallButton("addbutton", "choose_add", 282, 620, function()
      AddProfile(GetLabel("newname"))
      SetLabel("newname", "")
      SetPlayerChoices()
    end),
    SmallButton("renamebutton", "choose_rename", 432, 620, function()
      local name = GetLabel("newname")
      if name ~= "" and Chosen() ~= "" then
        CurrProfileChangeName(name)
        SetCurrProfile(name)
        SetLabel("newname", "")
      end
      SetPlayerChoices()
    end),
    SmallButton("deletebutton", "choose_delete", 582, 620, function()
      if Chosen() ~= "" then DeleteProfile(Chosen()) end
      SetPlayerChoices()
    end),
    SmallButton("playbutton", "choose_done", 732, 620, function()
      if Chosen() ~= "" then SetCurrProfile(Chosen()) end
      if GetNumUsers() > 0 then CloseFade("chooser", "CloseWindow()") end
    end),
  },
}
