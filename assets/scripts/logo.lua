-- The logo screen: shown from black; it closes itself after four seconds or at a click.
MakeDialog {
  LogoWindow {
    name = "logo", x = 0, y = 0, w = 1024, h = 768, closeByTime = true,
    Bitmap { name = "logoimage", image = "menu/logo", x = 0, y = 0 },
  },
}
