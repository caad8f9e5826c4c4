-- A screen script: builds a dialog of widgets, then returns the function that waits for messages.
gId = PushModal('main')
MakeDialog {
  Button { name = 'ok', type = kToggle, default = true, x = 40, y = 40, w = 200, h = 40,
    Text { name = 'label', label = 'OK', w = 200, h = 40 } },
  Button { name = 'leave', cancel = true, x = 40, y = 120, w = 200, h = 40, command = function() gLeft = true end },
  Slider { name = 'volume', x = 40, y = 200, w = 300, h = 20, value = 0.25 },
  Text { name = 'caption', label = '<b>Hello</b> <font size="20">there</font>', x = 40, y = 260, w = 300, h = 60 },
  TextEdit { name = 'who', label = 'Ann', x = 40, y = 340, w = 200, h = 20, length = 5 },
}
SetLabel('caption', 'changed')
SetPosition('ok', 50, 50)
return function()
  while true do
    local m = WaitForMessage(100)
    if m and m.name == 'leave' then break end
  end
end
