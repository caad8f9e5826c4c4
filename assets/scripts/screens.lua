-- Shared pieces of the game's screens: fonts, button and caption makers, and the screen opener
-- that keeps a broken screen file from stopping the game.
gFontTitle = { "fonts/georgia.mvec", 36, { 0.94, 0.86, 0.63, 1 } }
gFontButton = { "fonts/georgia.mvec", 24, { 0.94, 0.86, 0.63, 1 } }
gFontText = { "fonts/georgia.mvec", 22, { 0.95, 0.92, 0.85, 1 } }
gFontDark = { "fonts/georgia.mvec", 22, { 0.2, 0.14, 0.08, 1 } }
gFontHeading = { "fonts/georgia.mvec", 36, { 0.3, 0.18, 0.08, 1 } }
gFontSmallDark = { "fonts/georgia.mvec", 18, { 0.45, 0.12, 0.06, 1 } }
gClickSound = "audio/sfx/menu_click.ogg"

-- A 240x54 menu button centred on (x, y) with a caption label; extra keys join its description.
function MenuButton(name, label, x, y, command, extra)
  local description = {
    name = name, x = x - 120, y = y - 27, w = 240, h = 54, sound = gClickSound,
    graphics = { "menu/button_normal", "menu/button_pressed", "menu/button_hover", "menu/button_disabled" },
    command = command,
    Text { name = "label", label = label, font = gFontButton, flags = kHAlignCenter + kVAlignCenter, w = 240, h = 54 },
  }
  if extra then
    for k, v in pairs(extra) do description[k] = v end
  end
  return ZRMenuButton(description)
end

-- A 140x48 small button centred on (x, y).
function SmallButton(name, label, x, y, command, extra)
  local description = {
    name = name, x = x - 70, y = y - 24, w = 140, h = 48, sound = gClickSound,
    graphics = { "menu/smallbutton_normal", "menu/smallbutton_pressed", "menu/smallbutton_hover",
                 "menu/smallbutton_disabled" },
    command = command,
    Text { name = "label", label = label, font = gFontButton, flags = kHAlignCenter + kVAlignCenter, w = 140, h = 48 },
  }
  if extra then
    for k, v in pairs(extra) do description[k] = v end
  end
  return ZRMenuButton(description)
end

function Caption(name, label, x, y, w, h, font)
  return Text { name = name, label = label, font = font or gFontText, flags = kHAlignCenter + kVAlignCenter,
                x = x, y = y, w = w, h = h }
end

-- Opens a screen file as its own modal layer and waits until it closes, as DoModal does; a file
-- that does not compile or fails while it builds its windows leaves one log line with its name
-- and line, and the layer goes again, so the caller's screen stays usable.
local function ScreenLog(text)
  if LogScreenError then LogScreenError(text) else DebugOut(text) end
end

-- The message wait of every screen. A command queued while the screen's script was busy (a native
-- text that opens a dialog, asked for from inside a button's command) runs before the script
-- waits again, oldest first, instead of waiting for some later message to come.
function WaitForMessage(milliseconds, skipQueue)
  local n = table.getn(gMessageQueue)
  if not skipQueue and n > 0 then
    message = gMessageQueue[n]
    table.remove(gMessageQueue)
    return message
  end
  if table.getn(gCommandQueue) > 0 then
    local command = table.remove(gCommandQueue, 1)
    gYieldResult = command()
    return nil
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
    local command = table.remove(gCommandQueue, 1)
    gYieldResult = command()
  end
  return m
end

function OpenScreen(file)
  local chunk, problem = loadfile("assets/" .. file)
  if not chunk then
    ScreenLog("screen " .. file .. " does not load: " .. tostring(problem))
    if LuaErrorMessage then LuaErrorMessage(tostring(problem)) end
    return nil, problem
  end
  local id = PushModal(file)
  local ok, failure = pcall(chunk)
  if not ok then
    ScreenLog("screen " .. file .. " failed: " .. tostring(failure))
    if LuaErrorMessage then LuaErrorMessage(tostring(failure)) end
    PopModal(id)
    return nil, failure
  end
  DoFitToChildren()
  WaitForCloseMessage(id)
  local result = gReturnValue
  gReturnValue = nil
  return result or true
end
DoModal = OpenScreen

-- The game's notice about the player's files (a damaged or unreadable profiles or settings
-- file), shown once as its OK message over the first chooser or menu, when the game has one.
function ShowUserFileNoticeOnce()
  if not GetUserFileNotice then return end
  local notice = GetUserFileNotice()
  if not notice or notice == "" then return end
  -- Run once the screen that asked is built and waits for its messages.
  table.insert(gCommandQueue, function()
    DisplayDialog { "scripts/ok1.lua", body = "#" .. BreakPaths(PlainText(notice)), title = "" }
  end)
end

-- A notice's file paths on lines of their own, broken after a "/" where one is too long for the
-- message's width (about 30 of its characters), never inside a name.
gPathLineLength = 30
function BreakPaths(text)
  local result = string.gsub(text, "(%S*/%S*)", function(path)
    local lines, line = {}, ""
    local rest = path
    while rest ~= "" do
      local slash = string.find(rest, "/", 1, true)
      local piece = slash and string.sub(rest, 1, slash) or rest
      rest = slash and string.sub(rest, slash + 1) or ""
      -- A line is closed after a folder's name, not after the leading "/" alone.
      if string.len(line) > 1 and string.len(line) + string.len(piece) > gPathLineLength then
        table.insert(lines, line)
        line = ""
      end
      line = line .. piece
    end
    table.insert(lines, line)
    return "<br>" .. table.concat(lines, "<br>") .. "<br>"
  end)
  -- No empty line before the first word or after the last.
  result = string.gsub(result, "^<br>", "")
  result = string.gsub(result, "<br>$", "")
  return result
end
