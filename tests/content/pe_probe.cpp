// A program that does nothing but carry the executable's resources, so that
// they can be checked before the application itself links them.
#include <windows.h>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) { return 0; }
