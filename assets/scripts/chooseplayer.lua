-- The player chooser: six player slots (one group: choosing one lets go of the others) with page
-- turners beside them once there are more players than slots, a name field with the line that
-- says why something was refused, and add, rename, delete and play.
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
      -- The command runs before the slot takes its toggle: it says which it is.
      ChooserButtons(k)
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

-- Rename, Delete and Play act on the chosen slot (slot, when a slot is being chosen): without
-- one they cannot be pressed.
function ChooserButtons(slot)
  local chosen = slot ~= nil or GetCurrentSelectedProfile() ~= ""
  EnableButton("renamebutton", chosen)
  EnableButton("deletebutton", chosen)
  EnableButton("playbutton", chosen)
end

-- A slot to keep chosen over the next refresh (a player renamed who is not the current one).
local keepSlot = nil

-- The page turners: shown while there is more than one page, each pressable while there is a
-- page its way, with the page's number between them.
local function PageTurners(first, count)
  local paged = count > 6
  for _, name in ipairs({ "pageup", "pagedown", "chooserpage" }) do EnableWindow(name, paged) end
  if not paged then return end
  EnableButton("pageup", first > 0)
  EnableButton("pagedown", first + 6 < count)
  local pages = 0
  for k = 0, count - 1, 6 do pages = pages + 1 end
  -- A page starts at a multiple of six.
  SetLabel("chooserpage", GetString("choose_page", tostring(first / 6 + 1), tostring(pages)))
end

-- The script's half of the list: the page's names in the slots (shown as they are, mark-up and
-- all), empty slots hidden, the current one chosen where it is on the page.
function UpdatePlayerChoices(current, count, names, extra)
  local shown = table.getn(names)
  local first = (extra and extra.first) or 0
  local chosen = keepSlot or (current - first)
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
  PageTurners(first, count)
  ChooserButtons()
end

local function PageButton(name, direction, y, step)
  return ZRMenuButton {
    name = name, x = 680, y = y, w = 44, h = 44, sound = gClickSound,
    graphics = { "menu/page" .. direction .. "_normal", "menu/page" .. direction .. "_pressed",
                 "menu/page" .. direction .. "_hover", "menu/page" .. direction .. "_disabled" },
    command = function()
      Quiet()
      TurnPlayerPage(step)
    end,
  }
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
    PageButton("pageup", "up", 248, -1),
    Text { name = "chooserpage", label = "#", font = gFontSmallDark, flags = kHAlignCenter + kVAlignCenter,
           x = 664, y = 362, w = 76, h = 26 },
    PageButton("pagedown", "down", 478, 1),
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
