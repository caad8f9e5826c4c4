// The game's entry point. The framework and the game are still being built; until the shell
// exists the program only reports what it is.
#include <cstdio>

int main()
{
    std::puts("Velmora: the framework is under construction; there is nothing to play yet.");
    return 0;
}
