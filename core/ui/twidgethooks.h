// Connects the widgets to the modal layers' Enter, Escape and hot keys and to the window script's functions.
#pragma once

// Installed once, with the framework's window types.
void InstallWidgetHooks();
