// The play's side of the game's main function: the panel, rooms, inventory and overlays made for
// the run, connected to the running level and the game's services, and taken down after it.
#pragma once

struct TZRGameParts;

// Adds the play's hooks (start and end of the run, statics, snapshots after a display change).
void InstallPlayParts(TZRGameParts& parts);
