// The about screen's script function: the next page.
#include "game/shell/screens/tvlaboutmoviescreen.h"

#include "game/shell/screens/shellscript.h"

namespace {
int ScriptNextText(lua_State* L) {
  BoundOwner<TVLAboutMovieScreen>(L)->NextText();
  return 0;
}
}  // namespace

void TVLAboutMovieScreen::BindScriptFunctions() { BindWindowFunctions(this, {{"NextText", ScriptNextText}}); }
