// The game's menu widgets together, for the code that registers them as the screens' window types.
#pragma once

#include "game/shell/widgets/tcustomtextedit.h"
#include "game/shell/widgets/tguidragwindow.h"
#include "game/shell/widgets/tguimenubutton.h"
#include "game/shell/widgets/tguislider.h"
