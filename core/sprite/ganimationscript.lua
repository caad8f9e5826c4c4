-- The animation verbs: the first chunk every animated sprite's script state runs. Frame numbers
-- count from 1; the natives they call are bound to the sprite.

alpha = 1
alphadelta = 0
alphacount = 0

local frameDelay = 16

function delay(ms)
  frameDelay = ms
end

function pause(ms)
  WaitLuaNextFrame(ms)
end

function showFrame()
  WaitLuaNextFrame(frameDelay)
end

function fadeout(n)
  alphadelta = -alpha / n
  alphacount = n
end

function fadein(n)
  alphadelta = (1 - alpha) / n
  alphacount = n
end

function setAlpha(a)
  alpha = a
  SetAlpha(a)
end

function frames(t)
  count = table.getn(t)
  for i = 1, count do
    frame = t[i]
    if alphacount ~= 0 then
      alpha = alpha + alphadelta
      SetAlpha(alpha)
      alphacount = alphacount - 1
      if alphacount == 0 then
        alphadelta = 0
      end
    end
    SetCurrentFrame(frame - 1)
    WaitLuaNextFrame(frameDelay)
  end
end

function loop(n, t)
  for i = 1, n do
    frames(t)
  end
end

-- Loads another animation into the sprite and runs one of its functions (DoAnim unless named).
function run(t)
  local name = t[1]
  local image = t.image or ""
  local mask = t.mask or ""
  local anim = t.anim or "DoAnim"
  if Load(name, image, mask) then
    local chunk = loadstring(GetScript() .. "; " .. anim .. "()")
    if chunk then
      chunk()
    end
  end
end

function die()
  Die()
end

function halt()
  Pause(true, -1)
end

function isPlaying(depth)
  return IsPlaying(depth or -1)
end

function endReferences()
end

function stop(depth)
  Pause(true, depth or -1)
end

function random(a, b)
  return Random(a, b)
end
