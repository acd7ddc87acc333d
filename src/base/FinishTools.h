#pragma once

#include <memory>
#include <utility>
#include <vector>

namespace quillon {

/// What a thread that finishes pending pictures keeps from one picture to the next (a pixel
/// converter, say): owned by that thread and handed to each finish, so that no two threads share
/// a tool and none is built afresh for every picture. Each kind of picture keeps its own tool in
/// it, made on first use; the kinds live in layers this one cannot name.
class FinishTools {
 public:
  FinishTools() = default;
  FinishTools(const FinishTools&) = delete;
  FinishTools& operator=(const FinishTools&) = delete;

  template <class Tool>
  [[nodiscard]] Tool& get() {
    const void* const key = &kKeyOf<Tool>;
    for (auto& [k, held] : held_)
      if (k == key) return static_cast<Holding<Tool>&>(*held).tool;
    auto made = std::make_unique<Holding<Tool>>();
    Tool& tool = made->tool;
    held_.emplace_back(key, std::move(made));
    return tool;
  }

 private:
  struct Held {
    virtual ~Held() = default;
  };
  template <class Tool>
  struct Holding final : Held {
    Tool tool;
  };
  /// One address per kind of tool, the same in every file.
  template <class Tool>
  static constexpr char kKeyOf = 0;

  std::vector<std::pair<const void*, std::unique_ptr<Held>>> held_;
};

}  // namespace quillon
