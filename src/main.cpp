#include "app/launcher.h"

int main() { return tavro::runLauncher(); }
