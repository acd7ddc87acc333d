#include "movie/DepthOrder.h"

#include <algorithm>
#include <cstdint>

namespace quillon {
namespace {

/// The merge's working sequence as a treap keyed by position, each node knowing the greatest
/// requested depth below it: "the first record from position p asking for more than d" is then
/// one walk down the tree instead of a walk along the sequence, which made the merge quadratic.
class Sequence {
 public:
  explicit Sequence(size_t capacity) { nodes_.reserve(capacity); }

  /// Position of the first record at or after `from` whose depth is greater than `depth`; the
  /// size of the sequence when there is none.
  [[nodiscard]] int firstGreater(int from, int depth) const {
    const int found = firstGreater(root_, from, depth, 0);
    return found < 0 ? size(root_) : found;
  }

  void insert(int position, const Placement& record) {
    nodes_.push_back(Node{record, nextPriority(), -1, -1, 1, record.depth.value()});
    const int added = static_cast<int>(nodes_.size()) - 1;
    auto [before, after] = split(root_, position);
    root_ = join(join(before, added), after);
  }

  /// The records in sequence order.
  [[nodiscard]] std::vector<Placement> records() const {
    std::vector<Placement> out;
    out.reserve(nodes_.size());
    // An explicit stack: the tree's depth is only expected to be logarithmic.
    std::vector<int> stack;
    int at = root_;
    while (at >= 0 || !stack.empty()) {
      while (at >= 0) {
        stack.push_back(at);
        at = nodes_[static_cast<size_t>(at)].left;
      }
      at = stack.back();
      stack.pop_back();
      out.push_back(nodes_[static_cast<size_t>(at)].record);
      at = nodes_[static_cast<size_t>(at)].right;
    }
    return out;
  }

 private:
  struct Node {
    Placement record;
    uint32_t priority;
    int left, right;
    int size;
    int maxDepth;  // of the subtree
  };

  [[nodiscard]] int size(int node) const { return node < 0 ? 0 : nodes_[static_cast<size_t>(node)].size; }
  [[nodiscard]] int maxDepth(int node) const {
    return node < 0 ? INT32_MIN : nodes_[static_cast<size_t>(node)].maxDepth;
  }
  Node& at(int node) { return nodes_[static_cast<size_t>(node)]; }
  void update(int node) {
    Node& n = at(node);
    n.size = 1 + size(n.left) + size(n.right);
    n.maxDepth = std::max({int{n.record.depth.value()}, maxDepth(n.left), maxDepth(n.right)});
  }

  // The shape of the tree does not change the order, so any fixed sequence of priorities will do;
  // a fixed one keeps runs repeatable.
  uint32_t nextPriority() {
    seed_ ^= seed_ << 13;
    seed_ ^= seed_ >> 17;
    seed_ ^= seed_ << 5;
    return seed_;
  }

  /// The first `count` records of the subtree, and the rest.
  std::pair<int, int> split(int node, int count) {
    if (node < 0) return {-1, -1};
    if (size(at(node).left) >= count) {
      auto [a, b] = split(at(node).left, count);
      at(node).left = b;
      update(node);
      return {a, node};
    }
    auto [a, b] = split(at(node).right, count - size(at(node).left) - 1);
    at(node).right = a;
    update(node);
    return {node, b};
  }

  int join(int a, int b) {
    if (a < 0) return b;
    if (b < 0) return a;
    if (at(a).priority > at(b).priority) {
      at(a).right = join(at(a).right, b);
      update(a);
      return a;
    }
    at(b).left = join(a, at(b).left);
    update(b);
    return b;
  }

  /// As the public firstGreater within the subtree at `node`, whose first record sits at
  /// `offset`; -1 when there is none.
  [[nodiscard]] int firstGreater(int node, int from, int depth, int offset) const {
    if (node < 0 || maxDepth(node) <= depth || offset + size(node) <= from) return -1;
    const Node& n = nodes_[static_cast<size_t>(node)];
    const int mine = offset + size(n.left);
    if (from < mine) {
      const int found = firstGreater(n.left, from, depth, offset);
      if (found >= 0) return found;
    }
    if (mine >= from && n.record.depth.value() > depth) return mine;
    return firstGreater(n.right, from, depth, mine + 1);
  }

  std::vector<Node> nodes_;
  int root_ = -1;
  uint32_t seed_ = 2463534242u;
};

}  // namespace

std::vector<Placement> orderByDepth(std::map<CharacterId, std::vector<Placement>>& placements) {
  size_t total = 0;
  for (const auto& entry : placements) total += entry.second.size();
  Sequence sequence(total);
  for (auto& entry : placements) {
    std::vector<Placement>& incoming = entry.second;
    // The position only moves forward, which keeps the incoming list's own order.
    int position = 0;
    for (const Placement& record : incoming) {
      position = sequence.firstGreater(position, record.depth.value());
      sequence.insert(position, record);
      ++position;
    }
    incoming.clear();
  }
  std::vector<Placement> sorted = sequence.records();
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const Placement& a, const Placement& b) { return a.depth < b.depth; });
  return sorted;
}

}  // namespace quillon
