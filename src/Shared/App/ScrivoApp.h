#pragma once

#include <functional>

namespace scrivo {

class MainWindow;

// The program: loads the store (a damaged store ends the program with
// "Unresolved error …" on standard error; a data folder or store file that
// cannot be written does not: the store is then kept in memory and the window
// says so), opens the main window and runs the event loop. Returns the
// process's exit status.
int runScrivo(int argc, char **argv);
// The same, calling `started` once the main window is shown (a test program
// drives the window as a user would).
int runScrivo(int argc, char **argv, const std::function<void(MainWindow &)> &started);

} // namespace scrivo
