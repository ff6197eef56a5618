#include "app/launcher.h"

#ifdef _WIN32
#include <windows.h>

// A GUI-subsystem program starts here and never opens a console window.
int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) { return tavro::runLauncher(); }
#else
int main() { return tavro::runLauncher(); }
#endif
