/*
 * Sets up stop signals, gathers what the standard streams are attached to and how wide the
 * terminal is, and returns the command line's result as the exit status.
 */
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "cli/CommandLine.h"
#include "cli/StopSignals.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  quillon::installStopSignals();
  quillon::RunConsole console;
  console.errIsTerminal = ::isatty(STDERR_FILENO) == 1;
  console.outIsTerminal = ::isatty(STDOUT_FILENO) == 1;
  console.inFd = STDIN_FILENO;
  // A width of 0 counts as unknown, so COLUMNS is tried next; without a positive number there, the
  // console's own default stays.
  if (winsize size{}; ::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
    console.columns = size.ws_col;
  else if (const char* columns = std::getenv("COLUMNS"); columns != nullptr && std::atoi(columns) > 0)
    console.columns = static_cast<unsigned>(std::atoi(columns));
  console.measureColumns = [] {
    winsize size{};
    return ::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 ? unsigned{size.ws_col} : 0u;
  };
  return quillon::runCommandLine(args, std::cout, std::cerr, console);
}
