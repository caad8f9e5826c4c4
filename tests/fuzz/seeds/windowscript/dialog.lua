-- A dialog: a panel with buttons whose commands close it with a value.
MakeDialog {
  name = 'panel', x = 100, y = 100, w = 300, h = 200,
  Button { name = 'yes', x = 10, y = 10, w = 80, h = 20, command = function() DoPopModal('yes') end },
  Button { name = 'no', cancel = true, x = 100, y = 10, w = 80, h = 20, command = function() DoPopModal('no') end },
  Text { name = 'row', label = 'Are you sure?', x = 10, y = 40, w = 280, h = 20 },
}
local m = WaitForMessage()
return m and m.name
