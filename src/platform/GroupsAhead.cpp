/*
 * Worker threads decode whole groups of pictures ahead of a reader that asks for items by number
 * and moves forward through the groups. Each worker claims the next group inside a window and
 * delivers its pictures, as frames or as the tickets a finisher makes of them, into the group's
 * list, where take finds them. One mutex guards the groups and counters, and one condition
 * variable tells the reader of progress and the workers of room or a moved window. Memory above
 * the plan's own share is reserved from the budget and given back as pictures leave.
 */
#include "platform/GroupsAhead.h"

#include <algorithm>
#include <system_error>

namespace quillon::ffmpeg {

GroupsAhead::GroupsAhead(Plan plan, int threads,
                         const std::function<std::unique_ptr<GroupDecoder>()>& makeDecoder)
    : plan_(std::move(plan)), groups_(plan_.starts.size()) {
  if (plan_.starts.empty()) return;
  for (int i = 0; i < threads; ++i) {
    std::unique_ptr<GroupDecoder> decoder = makeDecoder();
    if (!decoder) break;
    try {
      threads_.emplace_back([this, d = std::move(decoder)]() mutable { work(*d); });
    } catch (const std::system_error&) {
      break;  // fewer threads still decode every group
    }
  }
}

GroupsAhead::~GroupsAhead() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  for (std::thread& t : threads_) t.join();
  // Released only after the joins, since a running worker may still reserve. One term is zero:
  // bytes are counted with a finisher, pictures without.
  budget_.release(admitted_ * plan_.pictureBytes + admittedBytes_);
}

uint64_t GroupsAhead::heldBytes() const {
  uint64_t bytes = finishing_ * plan_.pictureBytes;
  for (size_t g = current_; g < next_ && g < groups_.size(); ++g)
    if (groups_[g])
      for (size_t k = groups_[g]->firstKept; k < groups_[g]->pictures.size(); ++k)
        if (const auto& ticket = groups_[g]->pictures[k].second.ticket) bytes += ticket->heldBytes();
  return bytes;
}

// Call with mutex_ held. With a finisher, an own share of 100 bytes, 120 held and 30 reserved, 20
// are still needed and 10 go back.
void GroupsAhead::releaseUnneeded() {
  if (plan_.finish) {
    const uint64_t held = heldBytes();
    const uint64_t needed = held > plan_.ownHeldBytes ? held - plan_.ownHeldBytes : 0;
    if (admittedBytes_ > needed) {
      budget_.release(admittedBytes_ - needed);
      admittedBytes_ = needed;
    }
    return;
  }
  const size_t needed = held_ > plan_.ownHeld ? held_ - plan_.ownHeld : 0;
  if (admitted_ > needed) {
    budget_.release((admitted_ - needed) * plan_.pictureBytes);
    admitted_ = needed;
  }
}

// A true answer may have reserved memory, so the caller must count the picture in before it lets
// go of mutex_.
bool GroupsAhead::roomForOneMore() {
  if (held_ >= plan_.mostHeld) return false;
  if (plan_.finish) {
    // A picture starts out decoded; its ticket shrinks once the picture is compressed.
    const uint64_t after = heldBytes() + plan_.pictureBytes;
    if (after > plan_.mostHeldBytes) return false;
    if (after <= plan_.ownHeldBytes + admittedBytes_) return true;
    // With 90 bytes held, 30 for a picture, an own share of 100 and nothing reserved, after is 120
    // and 20 more are reserved.
    const uint64_t more = after - plan_.ownHeldBytes - admittedBytes_;
    if (!budget_.tryReserve(more)) return false;
    admittedBytes_ += more;
    return true;
  }
  if (held_ < plan_.ownHeld + admitted_) return true;
  if (!budget_.tryReserve(plan_.pictureBytes)) return false;
  ++admitted_;
  return true;
}

// Emptied entries stay in the list, so indices into it remain valid; one already handed out is not
// subtracted from held_ again.
void GroupsAhead::letGo(Group& group, size_t index) {
  for (size_t k = group.firstKept; k < index && k < group.pictures.size(); ++k) {
    if (group.pictures[k].second) --held_;
    group.pictures[k].second.reset();
  }
  group.firstKept = std::max(group.firstKept, index);
  // What the budget admitted goes back as soon as it is no longer held.
  releaseUnneeded();
}

GroupsAhead::Answer GroupsAhead::take(int64_t item, FramePtr& picture, std::shared_ptr<AheadTicket>* ticket) {
  if (plan_.starts.empty() || item < plan_.starts.front() || item >= plan_.end) return Answer::Outside;
  // For starts 0, 12 and 24, item 12 gives upper_bound index 2 and so group 1, while item 11 gives
  // group 0.
  const auto g = static_cast<size_t>(std::upper_bound(plan_.starts.begin(), plan_.starts.end(), item) -
                                     plan_.starts.begin()) -
                 1;
  std::unique_lock lock(mutex_);
  if (g < current_) return Answer::Outside;
  if (g > current_) {
    for (size_t k = current_; k < g; ++k)
      if (groups_[k]) {
        letGo(*groups_[k], groups_[k]->pictures.size());
        groups_[k].reset();
      }
    // A worker still decoding a dropped group keeps it alive through its own pointer, and its next
    // delivery returns false.
    current_ = g;
  }
  // The reader's own group may always deliver, whatever the others hold: it is what the reader
  // waits for.
  readerWaiting_ = true;
  changed_.notify_all();
  const auto ready = [&] {
    const Group* group = groups_[g].get();
    return group && (group->reached >= item || group->failed || group->finished);
  };
  changed_.wait(lock, ready);
  readerWaiting_ = false;
  Group& group = *groups_[g];
  const auto at = std::lower_bound(group.pictures.begin() + static_cast<std::ptrdiff_t>(group.firstKept),
                                   group.pictures.end(), item,
                                   [](const auto& entry, int64_t i) { return entry.first < i; });
  const auto index = static_cast<size_t>(at - group.pictures.begin());
  if (at == group.pictures.end() || at->first != item) {
    letGo(group, index);
    changed_.notify_all();
    // Decoded and not kept (nobody was to ask for it), or never decoded.
    return group.failed || group.reached < item ? Answer::Failed : Answer::Outside;
  }
  if (!at->second) return Answer::Outside;  // handed out before
  // The ticket stays held, so a later call that passes a place for it can still take it.
  if (at->second.ticket && !ticket) return Answer::Failed;
  if (at->second.ticket)
    *ticket = std::move(at->second.ticket);
  else
    picture = std::move(at->second.frame);
  at->second.reset();
  --held_;
  letGo(group, index + 1);
  changed_.notify_all();
  return Answer::Picture;
}

void GroupsAhead::work(GroupDecoder& decoder) {
  std::unique_lock lock(mutex_);
  for (;;) {
    // With current_ at 2 and a window of 3, groups 2, 3 and 4 may be claimed.
    changed_.wait(
        lock, [&] { return stopping_ || (next_ < plan_.starts.size() && next_ < current_ + plan_.window); });
    if (stopping_) return;
    const size_t g = next_++;
    if (g < current_) continue;  // passed over by the requests
    auto group = std::make_shared<Group>();
    groups_[g] = group;
    lock.unlock();
    const GroupDecoder::Deliver deliver = [&](int64_t item, FramePtr picture) {
      std::unique_lock held(mutex_);
      // Room is waited for only ahead of the reader's group; a picture nobody asks for takes none.
      if (picture)
        changed_.wait(held, [&] {
          // roomForOneMore comes last because it may reserve: nothing is reserved for a picture
          // that is dropped or that the reader waits for.
          return stopping_ || g < current_ || (g == current_ && readerWaiting_) || roomForOneMore();
        });
      if (stopping_ || g < current_) return false;
      Held entry;
      if (picture && plan_.finish) {
        // Handed on outside the lock: the finisher may wait for its workers to have room.
        ++held_;
        // Until its ticket is stored, heldBytes counts the picture at its full decoded size.
        ++finishing_;
        held.unlock();
        std::shared_ptr<AheadTicket> ticket = plan_.finish(item, std::move(picture));
        held.lock();
        --held_;
        --finishing_;
        if (!ticket || stopping_ || g < current_) {
          releaseUnneeded();
          changed_.notify_all();
          return false;
        }
        entry.ticket = std::move(ticket);
      } else {
        entry.frame = std::move(picture);
      }
      if (entry) {
        group->pictures.emplace_back(item, std::move(entry));
        ++held_;
      }
      // This advances for a picture that was not kept too, or a reader asking for it would wait
      // on.
      group->reached = item;
      changed_.notify_all();
      return true;
    };
    const bool ok = decoder.decode(g, deliver);
    lock.lock();
    // Either flag ends the reader's wait for an item this group never reached.
    if (!ok) group->failed = true;
    group->finished = true;
    changed_.notify_all();
  }
}

}  // namespace quillon::ffmpeg
