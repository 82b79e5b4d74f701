// The serial writer's four queues, and the order in which their items share the line. The writer
// guards them with its lock.
//
// Before all of them go the items that the board waits for: the rest of one that a write cut
// short, and what an earlier link on the port owed it.
#pragma once

#include <memory>

#include "app/serial/downlink.h"
#include "app/serial/serial_error.h"
#include "app/serial/writer_stats.h"
#include "base/queue.h"

namespace murel {

inline constexpr size_t kMaxBatchBytes = 256;

// Receives the result of the write that carried an item.
using WriteAck = Queue<SerialResult<>>;

struct WriterItem {
  WriterClass item_class = WriterClass::hid;
  DownlinkBytes bytes{};
  std::shared_ptr<WriteAck> ack{};
  // For cursor frames: whether a newer one may take its place, and when its sample was taken.
  bool replaceable = false;
  std::optional<uint64_t> stamp_us{};
  Instant enqueued_at{};
  // Of its bytes, those already written: a write cut it short.
  size_t sent = 0;
  // When its writer stops before it is written, the next link on the port writes it.
  bool owed = false;

  ByteView unsent() const { return bytes.view().subspan(sent); }
};

struct WriteBatch {
  DownlinkBytes bytes;
  std::vector<WriterItem> items;
  uint64_t cursor_deadline_hits = 0;
};

class WriterQueues {
 public:
  enum class Pushed { queued, folded, overflowed };

  bool empty() const;
  size_t depth(WriterClass item_class) const { return queues_[item_class].size(); }
  // Always true of the cursor queue, which sheds frames instead.
  bool has_room(WriterClass item_class) const;
  Pushed push(WriterItem item);
  // Undoes the taking of an item.
  void put_back(WriterItem item);
  // Ahead of everything, as the rest of an item cut short or what an earlier link owed.
  void put_first(WriterItem item);
  // Behind those put first, and still ahead of all else.
  void add_first(WriterItem item);
  bool holds_first() const { return !first_.empty(); }
  std::optional<WriterItem> take_first();

  // Refills `batch` with at most kMaxBatchBytes, or with one larger item.
  void take_batch(WriteBatch& batch, Instant now);

 private:
  struct Turn {
    WriterClass source;
    unsigned hid_run;
    bool cursor_overdue = false;
  };
  Turn next_turn(Instant now) const;

  Ring<WriterItem> first_;
  PerWriterClass<Ring<WriterItem>> queues_;
  // HID reports taken since another class last had a turn.
  unsigned hid_run_ = 0;
};

}  // namespace murel
