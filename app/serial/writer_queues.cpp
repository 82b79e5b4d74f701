#include "app/serial/writer_queues.h"

namespace murel {
namespace {

constexpr PerWriterClass<size_t> kCapacity{
    .hid = 1024, .reliable = 256, .cursor = 8, .control = 64};
// A cursor frame this old goes before everything else.
constexpr Duration kCursorDeadline = 16ms;
// So many HID reports in a row may pass a waiting item.
constexpr unsigned kHidRunBeforeLine = 1;
constexpr unsigned kHidRunBeforeFrame = 4;

// The first item always fits, or a large frame could wait for ever.
bool fits(const WriteBatch& batch, const WriterItem& item) {
  return batch.items.empty() || batch.bytes.size() + item.unsent().size() <= kMaxBatchBytes;
}

void take_front(WriteBatch& batch, Ring<WriterItem>& queue) {
  batch.bytes.append(queue.front().unsent());
  batch.items.push_back(queue.pop_front());
}

}  // namespace

bool WriterQueues::empty() const {
  return first_.empty() && queues_.hid.empty() && queues_.reliable.empty() &&
         queues_.cursor.empty() && queues_.control.empty();
}

bool WriterQueues::has_room(WriterClass item_class) const {
  return item_class == WriterClass::cursor || queues_[item_class].size() < kCapacity[item_class];
}

WriterQueues::Pushed WriterQueues::push(WriterItem item) {
  Ring<WriterItem>& queue = queues_[item.item_class];
  if (item.item_class == WriterClass::cursor) {
    if (item.replaceable && !queue.empty() && queue.back().replaceable) {
      queue.back() = std::move(item);
      return Pushed::folded;
    }
    if (queue.size() >= kCapacity.cursor) {
      return Pushed::overflowed;
    }
  }
  queue.push_back(std::move(item));
  return Pushed::queued;
}

void WriterQueues::put_back(WriterItem item) {
  Ring<WriterItem>& queue = queues_[item.item_class];
  queue.push_front(std::move(item));
}

void WriterQueues::put_first(WriterItem item) { first_.push_front(std::move(item)); }

void WriterQueues::add_first(WriterItem item) { first_.push_back(std::move(item)); }

std::optional<WriterItem> WriterQueues::take_first() {
  return first_.empty() ? std::nullopt : std::optional(first_.pop_front());
}

WriterQueues::Turn WriterQueues::next_turn(Instant now) const {
  if (!queues_.cursor.empty() && now - queues_.cursor[0].enqueued_at >= kCursorDeadline) {
    return {.source = WriterClass::cursor, .hid_run = 0, .cursor_overdue = true};
  }
  const Turn hid{WriterClass::hid, std::min(hid_run_ + 1, kHidRunBeforeFrame)};
  for (const auto& [other, allowed_run] : {std::pair(WriterClass::control, kHidRunBeforeLine),
                                           std::pair(WriterClass::cursor, kHidRunBeforeFrame),
                                           std::pair(WriterClass::reliable, kHidRunBeforeFrame)}) {
    if (!queues_[other].empty()) {
      return !queues_.hid.empty() && hid_run_ < allowed_run ? hid : Turn{other, 0};
    }
  }
  return hid;
}

void WriterQueues::take_batch(WriteBatch& batch, Instant now) {
  batch.bytes = {};
  batch.items.clear();
  batch.cursor_deadline_hits = 0;
  while (!first_.empty()) {
    if (!fits(batch, first_.front())) {
      return;
    }
    take_front(batch, first_);
  }
  while (!empty()) {
    const Turn turn = next_turn(now);
    Ring<WriterItem>& queue = queues_[turn.source];
    // An item that does not fit keeps its turn.
    if (!fits(batch, queue.front())) {
      return;
    }
    hid_run_ = turn.hid_run;
    batch.cursor_deadline_hits += turn.cursor_overdue ? 1 : 0;
    take_front(batch, queue);
  }
  hid_run_ = 0;
}

}  // namespace murel
