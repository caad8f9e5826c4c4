-- The screen prelude: constants, the window creation protocol, styles, modal dialogs and message waits
-- that every screen script runs on. Precompiled into the program as "gScreenInit".

LUA_PATH = "?;../?;../../?"

kHAlignLeft = 0
kHAlignCenter = 1
kHAlignRight = 2
kVAlignTop = 0
kVAlignCenter = 4
kVAlignBottom = 8

kPush = 0
kToggle = 1
kRadio = 2

kAllLayers = -1
kCenter = 80000
kMax = 160000
kDefault = 128

kPushButtonAlignment = kHAlignCenter + kVAlignCenter
kRadioButtonAlignment = kHAlignLeft + kVAlignCenter
kToggleButtonAlignment = kHAlignCenter + kVAlignCenter

kGeneric = 0
kCloseWindow = kGeneric + 1
kDefaultAction = kCloseWindow + 1
kButtonPress = kDefaultAction + 1
kPressAnyKey = kButtonPress + 1
kQuitNow = kPressAnyKey + 1
kModalClosed = kQuitNow + 1
kTextEditChanged = kModalClosed + 1
kCommandOnly = kTextEditChanged + 1
kSliderValChanged = kCommandOnly + 1
kSliderMouseUp = kSliderValChanged + 1
kSliderPageUp = kSliderMouseUp + 1
kSliderPageDown = kSliderPageUp + 1
kUserMessageBase = 1000

kCmdLine = "cmdline"
kLevel = "level"
kSubLevel = "sublevel"
kPause = "pause"
kMute = "mute"
kBreakNow = "breaknow"
kScore = "score"
kGameMode = "gamemode"
kGameOver = "gameover"
kRestartButton = "restartbutton"
kSystemMode = "systemmode"

gReturnValue = nil

kCheatMode = "cheatmode"
kComputerId = "computerid"
kGameName = "gamename"
kGameVersion = "version"
kEncryptionKey = "encryptionkey"
kHiscoreLocalOnly = "hiscorelocal"
kHiscoreAnonymous = "hiscoreanon"

idtable = {}
gParent = {}
gCurrentDefaultStyle = {}
gCurID = 100
gBeginGroup = 0
gClosedWindows = {}
gCommandQueue = {}
gMessageQueue = {}
gDialogTable = {}

-- Colours as four numbers in 0..1.
function Color(r, g, b, a)
  if a then
    a = a / 255
  else
    a = 1
  end
  return { r / 255, g / 255, b / 255, a }
end

function FColor(r, g, b, a)
  return { r, g, b, a or 1 }
end

function Push(value)
  table.insert(gParent, 1, value)
end

function Pop()
  table.remove(gParent, 1)
end

-- Description elements: each returns a closure that runs while the enclosing window is built.
function BeginGroup()
  return function() SetBeginGroup() end
end

function SetStyle(style)
  return function() SetDefaultStyle(style) end
end

function AppendStyle(style)
  return function()
    style.parent = gCurrentDefaultStyle
    SetDefaultStyle(style)
  end
end

function SelectLayer(layer)
  return function() DoSelectLayer(layer) end
end

function Group(description)
  return function() MakeDialog(description) end
end

function FitToChildren()
  return function() DoFitToChildren() end
end

function SetDefault(value)
  return function() end
end

-- The creation protocol: the window, its elements in order, then its PostInit.
function DoWindow(description)
  description.beginGroup = gBeginGroup
  gBeginGroup = 0
  GenericCreate(description)
  MakeDialog(description)
  PopWindow()
end

function DoDialogCommand(index, element)
  element()
end

function MakeDialog(description)
  local style = gCurrentDefaultStyle
  local name = description.name
  if name and name ~= "" then
    SetWindowName(name)
  end
  table.foreachi(description, DoDialogCommand)
  typename = description.typename
  gCurrentDefaultStyle = style
  if typename then
    PostCreate(description, typename)
  end
end

function Creating(name, description)
end

function SetBeginGroup()
  gBeginGroup = 1
end

-- A style key: the table itself, then the default style and its parents.
function GetTag(description, key, marker)
  local value = description[key]
  if value ~= nil and value ~= false then
    return value
  end
  if not marker then
    return GetTag(gCurrentDefaultStyle, key, true)
  end
  if description.parent then
    return GetTag(description.parent, key, true)
  end
  return nil
end

function SetDefaultStyle(style)
  gCurrentDefaultStyle = style
end

function SetFocus(name)
  RealSetFocus(name)
end

function DistributeX(n)
  divisor = n + 1
  d = {}
  for i = 1, n do
    d[i] = i / divisor * gDialogWidth
  end
  return d
end

function DistributeY(n)
  local result = {}
  for i = 1, n do
    result[i] = i / (n + 1) * gDialogHeight
  end
  return result
end

-- Modal dialogs.
function WaitForCloseMessage(id)
  while true do
    local m = WaitForMessage()
    if m then
      gLastMessage = m
      if m.type == kModalClosed then
        if m.name == id then
          return
        end
        gClosedWindows[m.name] = true
      end
    end
    if gClosedWindows[id] then
      gClosedWindows[id] = nil
      return
    end
  end
end

function DoModal(file)
  local id = PushModal(file)
  ReadFile(file)
  DoFitToChildren()
  WaitForCloseMessage(id)
  local result = gReturnValue
  gReturnValue = nil
  return result
end

function DoMainWindow(file)
  PushModal(file)
  local depth = GetWindowDepth()
  ReadFile(file)
  DoFitToChildren()
  while true do
    gLastMessage = WaitForMessage()
    if GetWindowDepth() < depth then
      return
    end
  end
end

function ModalReturn(value)
  gReturnValue = value
end

function DisplaySplash(movie, image, milliseconds)
  local id = PushModal("DisplaySplash")
  local none = {}
  inMovie = StartMovie(movie, GetTag(none, "translate") or false, GetTag(none, "allowInput") or false)
  local deadline = GetTimer() + milliseconds
  local disableAbort = GetTag(none, "disableAbort") or false
  if not inMovie then
    local overlay = GetTag(none, "splashoverlay") or Group({})
    if not image then
      PopModal(id)
      return
    end
    MakeDialog({ Bitmap({ name = "splashimage", image = image, autoscale = true, overlay }) })
    UpdateWindow()
    Pause(50)
    UpdateWindow()
    Pause(50)
  end
  if inMovie or ImageLoaded("splashimage") then
    while true do
      -- A picture needs looking at only at its deadline (or at a message); a movie, as it plays.
      local wait = 1
      if not inMovie and deadline - GetTimer() > 1 then
        wait = deadline - GetTimer()
      end
      local m = WaitForMessage(wait)
      if not inMovie and GetTimer() >= deadline then
        break
      end
      if m then
        if m.type == kCloseWindow then
          break
        end
        if m.type == kModalClosed then
          if m.name == id then
            break
          end
          gClosedWindows[m.name] = true
        end
        if not disableAbort and m.type == kPressAnyKey then
          break
        end
      end
      if inMovie and not IsMoviePlaying() then
        break
      end
    end
  end
  if inMovie then
    StopMovie()
  end
  PopModal(id)
end

-- Message waits.
function FlushMessages()
  while HandleGetMessage(1) do
  end
  gCommandQueue = {}
  gMessageQueue = {}
end

function WaitForMessage(milliseconds, skipQueue)
  local n = table.getn(gMessageQueue)
  if not skipQueue and n > 0 then
    message = gMessageQueue[n]
    table.remove(gMessageQueue)
    return message
  end
  local m, f
  if milliseconds then
    m, f = HandleGetMessage(milliseconds)
  else
    m, f = HandleGetMessage()
  end
  if f then
    gYieldResult = f()
  elseif table.getn(gCommandQueue) > 0 then
    local command = table.remove(gCommandQueue)
    gYieldResult = command()
  end
  return m
end

function Yield()
  return coroutine.yield()
end

function ReadFile(name)
  return dofile("assets/" .. name)
end

function CloseWindow(value)
  PostMessage(CreateCloseMessage())
  if value then
    ModalReturn(value)
  end
end

function CustomCreator(value)
end

function GetString(label, a, b, c, d, e)
  return _GetString(label, a or "", b or "", c or "", d or "", e or "")
end

function SetBitmap(name, image, scale)
  _SetBitmap(name, image, scale or 1)
end

function PopModal(name)
  DoPopModal(name)
end

function SwapToModal(file)
  ClearModalChildren()
  ReadFile(file)
  DoFitToChildren()
end

function DisplayDialog(description)
  local file = description[1]
  if not file or file == "" then
    DebugOut("DisplayDialog called with empty script; aborting")
    return
  end
  local id = PushModal(file)
  gDialogTable = description
  ReadFile(file)
  WaitForCloseMessage(id)
  local result = gReturnValue
  gReturnValue = nil
  return result
end

function Pause(milliseconds, stopOnKey)
  local deadline = GetTimer() + milliseconds
  while GetTimer() < deadline do
    local m = WaitForMessage(deadline - GetTimer(), true)
    if m then
      if stopOnKey and m.type == kPressAnyKey then
        return
      end
      table.insert(gMessageQueue, m)
    end
  end
end

function SetState(name, value)
  if value == true then
    value = 1
  elseif value == false then
    value = 0
  end
  _SetState(tostring(name), tostring(value))
end

function RegisterHotkey(key, button)
  if key and button then
    _RegisterHotkey(key, button)
  end
end
