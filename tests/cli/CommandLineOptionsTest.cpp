#include "cli/CommandLineOptions.h"

#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cli/CommandLine.h"

namespace quillon {
namespace {

/// An option as a person reads it: "-q, --quality N", "--chroma 420|444", "--quiet".
std::string spelled(const CommandLineOption& option) {
  std::string text = option.shortName != 0 ? std::string("-") + option.shortName + ", " : "";
  text += "--" + std::string(option.name);
  if (option.takesValue()) text += " " + std::string(option.argument);
  return text;
}

/// The names of a --help line that shows an option: one or more spaces, "-x, " or not, "--name",
/// " VALUE" or not (letters, digits, '|' and ':'), two spaces or more, then its text. Empty for
/// any other line.
std::string optionNames(const std::string& line) {
  auto is = [&](size_t at, auto test) {
    return at < line.size() && test(static_cast<unsigned char>(line[at]));
  };
  auto nameChar = [](unsigned char c) { return std::islower(c) || std::isdigit(c) || c == '-'; };
  auto valueChar = [](unsigned char c) { return std::isalnum(c) || c == '|' || c == ':'; };
  size_t at = line.find_first_not_of(' ');
  if (at == 0 || at == std::string::npos) return {};
  const size_t start = at;
  if (line.compare(at, 2, "--") != 0) {
    if (line[at] != '-' || !is(at + 1, [](unsigned char c) { return std::isalpha(c); }) ||
        line.compare(at + 2, 2, ", ") != 0)
      return {};
    at += 4;
    if (line.compare(at, 2, "--") != 0) return {};
  }
  at += 2;
  const size_t nameStart = at;
  while (is(at, nameChar)) ++at;
  if (at == nameStart) return {};
  if (is(at, [](unsigned char c) { return c == ' '; }) && is(at + 1, valueChar)) {
    at += 1;
    while (is(at, valueChar)) ++at;
  }
  const size_t end = at;
  while (is(at, [](unsigned char c) { return c == ' '; })) ++at;
  if (at - end < 2 || at == line.size()) return {};
  return line.substr(start, end - start);
}

/// The options the README's command-line table names, in its order: each `...` span of a row's
/// first cell, with the table's escaped "\|" read as "|".
std::vector<std::string> readmeOptions() {
  std::ifstream in(QUILLON_README_PATH);
  std::string line;
  while (std::getline(in, line) && line != "## The command line") {
  }
  std::vector<std::string> options;
  while (std::getline(in, line) && line.rfind("## ", 0) != 0) {
    if (line.rfind("| `-", 0) != 0) continue;
    const std::string cell = line.substr(2, line.find(" | ", 2) - 2);
    for (size_t open = cell.find('`'); open != std::string::npos; open = cell.find('`', open + 1)) {
      const size_t close = cell.find('`', open + 1);
      std::string name = cell.substr(open + 1, close - open - 1);
      for (size_t at = name.find("\\|"); at != std::string::npos; at = name.find("\\|", at))
        name.erase(at, 1);
      options.push_back(name);
      open = close;
    }
  }
  return options;
}

TEST(CommandLineOptions, TheReadmeTableListsEveryOptionAsTheProgramTakesIt) {
  std::vector<std::string> table;
  for (const CommandLineOption& option : commandLineOptions()) table.push_back(spelled(option));
  EXPECT_EQ(readmeOptions(), table);
}

// The man page and the shell completion are made from --help: each option must be on a line of
// its own that starts with its names and its value's name, and its text must stand apart from
// them by two spaces or more.
TEST(CommandLineOptions, HelpShowsEachOptionAsItsReadersParseIt) {
  std::ostringstream out, err;
  ASSERT_EQ(runCommandLine({"--help"}, out, err, false), 0);
  std::istringstream help(out.str());
  std::vector<std::string> listed;
  for (std::string line; std::getline(help, line);)
    if (const std::string names = optionNames(line); !names.empty()) listed.push_back(names);
  std::vector<std::string> table;
  for (const CommandLineOption& option : commandLineOptions()) table.push_back(spelled(option));
  EXPECT_EQ(listed, table);
}

}  // namespace
}  // namespace quillon
