-- A modal dialog of image windows; its "ok" command closes it with a value for DoModal to return.
MakeDialog {
  Window {
    name = "panel", x = kCenter, y = kCenter, w = 300, h = 120,
    Bitmap { name = "left", image = "assets/images/tile.png", x = 10, y = 10 },
    Bitmap { name = "right", image = "assets/images/wide.png", scale = 2, x = kMax - 90, y = 10 },
    Window { name = "row", x = 10, y = 60, w = kMax - 10, h = 40,
      Bitmap { name = "missing", image = "assets/images/none.png" },
    },
  },
}

-- The command of its "ok" button.
function OnOk()
  CloseWindow("pressed ok")
end
