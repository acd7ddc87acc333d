#pragma once

#include <span>
#include <string>
#include <string_view>

namespace quillon {

struct CommandLineRequest;

/// What the options of one command line have set so far: the request, and -o's file, which is
/// only checked against the inputs once every word is read.
struct ParsedOptions {
  CommandLineRequest& request;
  std::string& output;
};

struct CommandLineOption;

/// One use of an option: as it was spelled ("-q" or "--quality", for the errors) and its value
/// (empty for a flag).
struct OptionUse {
  const CommandLineOption& option;
  std::string_view spelled;
  const std::string& value;
};

/// An option of quillon-convert. The one list of these is what the command line is parsed by and
/// what --help (and so the man page and the shell completion made from it) shows.
struct CommandLineOption {
  /// Without its dashes: "quality" is --quality.
  std::string_view name;
  /// 'q' for -q; 0 for none.
  char shortName = 0;
  /// What --help calls its value ("N", "FILE", a choice as "420|444"); empty for a flag, which
  /// takes no value.
  std::string_view argument;
  /// A number's range, both ends allowed; 0..0 for an option whose value is not a number.
  unsigned low = 0, high = 0;
  /// What a refused number is named by in its error ("frame rate").
  std::string_view setting;
  /// --help's lines for it; "{range}" stands for low..high.
  std::string_view help;
  /// Sets what the option asks for; false, with the reason in `error`, for a refused value.
  bool (*apply)(ParsedOptions& into, const OptionUse& use, std::string& error) = nullptr;

  [[nodiscard]] bool takesValue() const { return !argument.empty(); }
};

/// Every option, in --help's order.
[[nodiscard]] std::span<const CommandLineOption> commandLineOptions();

/// The option --NAME or -C; null for none.
[[nodiscard]] const CommandLineOption* findLongOption(std::string_view name);
[[nodiscard]] const CommandLineOption* findShortOption(char shortName);

/// --help's list of the options, a line or more each: the names and the value's name, then the
/// help text from the 25th column (or two spaces on, for names too long for it).
[[nodiscard]] std::string optionsHelp();

}  // namespace quillon
