#pragma once

#include <string>
#include <utility>
#include <vector>

#include "convert/UserInterface.h"

namespace quillon::test {

/// Remembers what the pipeline showed, for tests to check.
class RecordingUserInterface final : public UserInterface {
 public:
  struct Message {
    std::string text, caption;
    MessageIcon icon;
    std::string detail;  ///< a failure message's reason
  };
  void setProgress(int done, int total) override { progress.emplace_back(done, total); }
  void showMessage(const std::string& text, const std::string& caption, MessageIcon icon) override {
    messages.push_back({text, caption, icon, {}});
  }
  void warn(const std::string& text) override { warnings.push_back(text); }
  void showFailure(const std::string& text, const std::string& caption, const std::string& input,
                   const std::string& reason) override {
    messages.push_back({text, caption, MessageIcon::Warning, reason});
    failedInput = input;
  }
  /// Answers from `otherPlaces` in order; when none is left, only shows the message.
  std::string otherOutputPath(const std::string& text, const std::string& path) override {
    refusedPaths.push_back(path);
    if (otherPlaces.empty()) return UserInterface::otherOutputPath(text, path);
    std::string answer = otherPlaces.front();
    otherPlaces.erase(otherPlaces.begin());
    return answer;
  }

  std::vector<std::pair<int, int>> progress;
  std::vector<Message> messages;
  std::vector<std::string> warnings;
  std::vector<std::string> otherPlaces;
  std::vector<std::string> refusedPaths;
  std::string failedInput;
  /// The reason the failure message gave, or empty when there was none.
  [[nodiscard]] std::string failureReason() const {
    for (const Message& m : messages)
      if (!m.detail.empty()) return m.detail;
    return {};
  }
};

}  // namespace quillon::test
