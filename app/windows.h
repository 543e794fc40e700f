#pragma once
// Creates every window of the program once, in the order they are built at
// start-up; they live until the program ends.

void create_windows();
