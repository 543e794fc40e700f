#include "app/windows.h"

void create_windows() {}
