#include "update/exit_allowed.h"

bool exit_allowed = false;
