#pragma once

#include <string>

namespace quillon::test {

/// What a terminal shows once the carriage returns have done their work: each line as it
/// stands last, without the spaces that wiped it.
inline std::string screen(const std::string& written) {
  std::string shown, line;
  size_t column = 0;
  const auto trimmed = [](std::string text) {
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
  };
  for (char c : written) {
    if (c == '\r') {
      column = 0;
    } else if (c == '\n') {
      shown += trimmed(line) + '\n';
      line.clear();
      column = 0;
    } else {
      if (column < line.size())
        line[column] = c;
      else
        line += c;
      ++column;
    }
  }
  return shown + trimmed(line);
}

}  // namespace quillon::test
