-- The player chooser: six player slots (one group: choosing one lets go of the others), a name
-- field with the line that says why something was refused, and add, rename, delete and play.
local function Say(label, name)
  SetLabel("choosermessage", GetString(label, name and PlainText(name) or ""))
end

-- What was said about the last action goes with the next one.
local function Quiet()
  SetLabel("choosermessage", "")
end

local slots = { SetBeginGroup }
for k = 0, 5 do
  table.insert(slots, Button {
    name = "button" .. k, type = kRadio, x = 362, y = 248 + 46 * k, w = 300, h = 44,
    graphics = { "menu/slot_normal", "menu/slot_pressed", "menu/slot_hover", "menu/slot_on" },
    command = function()
      Quiet()
      ChooserButtons()
    end,
    Text { name = "label", label = "#", font = gFontDark, flags = kHAlignCenter + kVAlignCenter, w = 300, h = 44 },
  })
end

local function ChosenSlot()
  for k = 0, 5 do
    if GetButtonToggleState("button" .. k) then return k end
  end
  return nil
end

-- Rename, Delete and Play act on the chosen slot: without one they cannot be pressed.
function ChooserButtons()
  local chosen = GetCurrentSelectedProfile() ~= ""
  EnableButton("renamebutton", chosen)
  EnableButton("deletebutton", chosen)
  EnableButton("playbutton", chosen)
end

-- A slot to keep chosen over the next refresh (a player renamed who is not the current one).
local keepSlot = nil

-- The script's half of the list: names in the slots (shown as they are, mark-up and all),
-- empty slots hidden, the current one chosen.
function UpdatePlayerChoices(current, count, names, extra)
  local shown = table.getn(names)
  local chosen = keepSlot or current
  keepSlot = nil
  for k = 0, 5 do
    local name = "button" .. k
    if k < shown then
      EnableWindow(name, true)
      SetLabel(name, PlainText(names[k + 1]))
      SetButtonToggleState(name, k == chosen)
    else
      SetButtonToggleState(name, false)
      EnableWindow(name, false)
    end
  end
  ChooserButtons()
end

-- The typed name without the blanks after it.
local function TypedName()
  local name = string.gsub(GetLabel("newname"), " +$", "")
  return name
end

local function ClearName()
  SetLabel("newname", "")
  EnableButton("addbutton", false)
end

-- A name the list can take, or nil after saying why not.
local function NewName(emptyLabel)
  local name = TypedName()
  if name == "" then
    Say(emptyLabel)
    return nil
  end
  if IsNameInUse(name) then
    Say("choose_in_use", name)
    return nil
  end
  return name
end

local function AddPlayer()
  Quiet()
  local name = NewName("choose_name_empty")
  if not name then return end
  if not AddProfile(name) then
    Say("choose_name_refused")
    return
  end
  ClearName()
  SetPlayerChoices()
end

local function RenamePlayer()
  Quiet()
  local slot = ChosenSlot()
  if not slot then return end
  local name = NewName("choose_rename_empty")
  if not name then return end
  if not CurrProfileChangeName(name) then
    Say("choose_name_refused")
    return
  end
  ClearName()
  keepSlot = slot
  SetPlayerChoices()
end

local function DeletePlayer()
  Quiet()
  local name = GetCurrentSelectedProfile()
  if name == "" then return end
  local answer = DisplayDialog { "scripts/yesno_ask.lua", body = "#" .. GetString("ask_delete", PlainText(name)) }
  if answer ~= "yes" then return end
  DeleteProfile(name)
  SetPlayerChoices()
end

local function PlayChosen()
  Quiet()
  local name = GetCurrentSelectedProfile()
  if name == "" then return end
  SetCurrProfile(name)
  CloseFade("chooser", "CloseWindow()")
end

MakeDialog {
  ChoosePlayerWindow {
    name = "chooser", x = 0, y = 0, w = 1024, h = 768,
    Bitmap { name = "chooserbackground", image = "menu/chooser_bg", x = 0, y = 0 },
    Group(slots),
    Bitmap { name = "namebox", image = "menu/namefield", x = 362, y = 526 },
    TextEdit { name = "newname", label = GetString("choose_hint"), clearinitial = true, enablewindow = "addbutton",
               messagewindow = "choosermessage", font = gFontDark, flags = kVAlignCenter,
               x = 374, y = 529, w = 240, h = 34, length = 16 },  -- a name this wide fits the menu's greeting
    Text { name = "choosermessage", label = "#", font = gFontSmallDark, flags = kHAlignCenter + kVAlignCenter,
           x = 232, y = 568, w = 560, h = 26 },
    -- Escape leaves the chooser as it was, once there is a player to go back with.
    Button { name = "chooserclose", x = 0, y = 0, w = 0, h = 0, cancel = true, command = function()
      if HasCurrentPlayer() then CloseFade("chooser", "CloseWindow()") end
    end },
    SetBeginGroup,
    SmallButton("addbutton", "choose_add", 282, 620, AddPlayer, { default = true }),
    SmallButton("renamebutton", "choose_rename", 432, 620, RenamePlayer),
    SmallButton("deletebutton", "choose_delete", 582, 620, DeletePlayer),
    SmallButton("playbutton", "choose_done", 732, 620, PlayChosen),
  },
}
EnableButton("addbutton", false)
ChooserButtons()
-- Typing goes to the name field from the start.
SetFocus("newname")
ShowUserFileNoticeOnce()
