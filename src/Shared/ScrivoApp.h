#pragma once

namespace scrivo {

// The program: loads the store (a store that cannot be loaded ends the
// program with "Unresolved error …" on standard error), opens the main
// window and runs the event loop. Returns the process's exit status.
int runScrivo(int argc, char **argv);

} // namespace scrivo
