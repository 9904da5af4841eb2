// SPDX-License-Identifier: MIT
#pragma once

namespace marvanel::app {

/// Opens the main window and runs until it is closed; returns the exit status.
int window_main(int argc, char* argv[]);

}  // namespace marvanel::app
