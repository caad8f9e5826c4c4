// The play's side of the game's main function: the level, with the panel, rooms, inventory and
// overlays made for the run, connected to the game's services and screen flow, and taken down after it.
#pragma once

#include <functional>
#include <memory>

class TZRLevel;
class TZRScreenFlow;
struct TZRGameParts;
struct TZRScreenFlowHost;

// The running level while the play is there (null before it starts and once it has gone).
using TZRLevelSource = std::function<TZRLevel*()>;

// What the screens ask of the play over that level (stores, the loader, the play field), which
// the hooks hold weakly: once the level has gone they answer as without a play.
TZRScreenFlowHost PlayFlowHost(const std::shared_ptr<TZRLevel>& level);

// Adds the play's hooks (start and end of the run, statics, snapshots after a display change); the
// play fills the flow's host and its level calls the flow. Answers how to reach the running level.
TZRLevelSource InstallPlayParts(TZRGameParts& parts, std::shared_ptr<TZRScreenFlow> flow);
