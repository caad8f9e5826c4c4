// The window system as the platform object owns it: the window manager with its root screen and
// window script, made for the platform through its factory.
#pragma once

#include <memory>

#include "win32/platform/twindowsystem.h"

// Installs the factory; the platform makes the window system at its start-up.
void InstallShellWindowSystem();
