// The window types of the game's screens and widgets, and the play field's, for the window script.
#pragma once

#include <functional>
#include <memory>

class TWindowManager;
class TZRScreenFlow;

// Registers every type; the loading screen, the menu, the options, the name field and the play field
// are made over the flow given (its loader, its sound device, its typing sounds and its play field),
// which the factories share. The options screen runs the refresh given after its display switch.
void RegisterShellWindowTypes(TWindowManager& manager, std::shared_ptr<TZRScreenFlow> flow,
                              std::function<void()> refreshAfterDisplayChange = {});
