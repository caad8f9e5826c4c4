-- The story pages: Next shows the next page; after the last one the screen closes itself.
MakeDialog {
  AboutScreen {
    name = "about_movie", x = 0, y = 0, w = 1024, h = 768,
    Bitmap { name = "aboutbackground", image = "menu/about_bg", x = 0, y = 0 },
    ZRMenuButton {
      name = "aboutnext", x = 825, y = 700, sound = gClickSound,
      graphics = { "aboutthemovie/next", "aboutthemovie/next_light", "aboutthemovie/next_light" },
      command = function() NextText() end,
    },
    -- Escape leaves the story where it stands.
    Button { name = "aboutclose", x = 0, y = 0, w = 0, h = 0, cancel = true,
             command = function() CloseFade("about_movie", "CloseWindow()") end },
  },
}
