/*
 * Entry point: hands the command line straight to runScrivo.
 */
#include "Shared/App/ScrivoApp.h"

int main(int argc, char **argv) { return scrivo::runScrivo(argc, argv); }
