/*
 * Installs the stop handlers before running the command line, telling it whether standard error is
 * a terminal.
 */
#include <unistd.h>

#include <iostream>
#include <string>
#include <vector>

#include "cli/CommandLine.h"
#include "cli/StopSignals.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  quillon::installStopSignals();
  return quillon::runCommandLine(args, std::cout, std::cerr, ::isatty(STDERR_FILENO) == 1);
}
