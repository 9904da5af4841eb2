// SPDX-License-Identifier: MIT
// Picks the front end: the window without arguments, else the command line.
#include "app/window_main.h"
#include "cli/command_line.h"

int main(int argc, char* argv[]) {
    // The command line needs no display: it runs before any part of Qt is made, and a line
    // it does not know is a usage error, never a window.
    if (argc > 1) return marvanel::cli::main(argc, argv, MARVANEL_VERSION);
    return marvanel::app::window_main(argc, argv);
}
