-- Window functions called with missing, wrong and far-out arguments, and nested modal layers.
PushModal() PushModal('a') PushModal('a')
MakeDialog {}
MakeDialog { Button {}, Text { label = string.rep('<b>', 200) }, Slider { value = 1e300 } }
SetLabel() SetLabel('nothing', 12) SetPosition('nothing', 1e300, -1e300) SetBitmap('x', 'missing.png', -1)
EnableWindow('ok', true) GetButtonToggleState('nowhere') SetButtonToggleState(nil, true)
DoPopModal() DoPopModal() DoPopModal() PopWindow() PopWindow()
PostMessage('hello') PostMessageToParent('hi') DestroyWindow('nothing') FillRect({1, 2}, {})
WaitForMessage(-5)
