// Script files read through the framework's file layer (path map, prefixes, archives, memory files).
#pragma once

// Points the script loader (loadfile, dofile, require, precompiling) at the framework's files.
// Idempotent; every host installs it.
void InstallScriptFileHooks();
