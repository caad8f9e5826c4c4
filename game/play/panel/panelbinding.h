// Connects an interface panel to the running level's panel hooks, so the level, its loader and the
// progress record reach the panel without knowing its class.
#pragma once

class TZRGameInterface;
class TZRLevel;

// Fills the level's panel hooks with the panel's operations; null clears them.
void BindInterfacePanel(TZRLevel& level, TZRGameInterface* panel);
