#include "app/serial/serial_writer.h"

#include "app/serial/log.h"
#include "app/serial/stoppable_pop.h"
#include "base/numbers.h"

namespace murel {
namespace {

using Kind = SerialError::Kind;

constexpr Duration kFullQueueWait = 1s;
constexpr uint64_t kZeroWriteRetries = 8;

auto failure(Kind kind, std::string text) { return fail(SerialError{kind, std::move(text)}); }
auto writer_stopped() { return failure(Kind::not_connected, "serial writer stopped"); }

SerialError port_error(const OsError& error) {
  return {is_port_gone(error) ? Kind::not_connected : Kind::system, error.text()};
}

bool holds(const WriteBatch& batch, WriterClass item_class) {
  return std::ranges::find(batch.items, item_class, &WriterItem::item_class) != batch.items.end();
}

}  // namespace

SerialWriter::SerialWriter(std::string port_name, SerialDiagnostics& diagnostics,
                           const SerialSwitches& switches, OwedWrites& owed)
    : port_name_(std::move(port_name)),
      diagnostics_(diagnostics),
      switches_(switches),
      owed_(owed) {}

Result<> SerialWriter::start() {
  return Thread::start("murel-serial-writer", [this] { run(); }).map([this](Thread&& thread) {
    thread_ = std::move(thread);
  });
}

void SerialWriter::attach(std::shared_ptr<SerialPort> port) {
  const std::lock_guard lock(mutex_);
  port_ = std::move(port);
  pending_error_.reset();
}

void SerialWriter::detach() {
  std::unique_lock lock(mutex_);
  const std::shared_ptr<SerialPort> port = std::exchange(port_, nullptr);
  progressed_.wait(lock, [this] { return port_in_use_ == nullptr; });
  // Closing a port can take a while.
  lock.unlock();
}

void SerialWriter::close() {
  {
    const std::lock_guard lock(mutex_);
    closed_ = true;
  }
  work_queued_.notify_one();
  thread_.stop_and_join();
  detach();
}

bool SerialWriter::stopped() const {
  const std::lock_guard lock(mutex_);
  return closed_;
}

std::optional<SerialError> SerialWriter::stopping_error() const {
  const std::lock_guard lock(mutex_);
  return stopping_error_;
}

SerialResult<> SerialWriter::post(WriterItem item) {
  std::unique_lock lock(mutex_);
  if (pending_error_) {
    return fail(*std::exchange(pending_error_, std::nullopt));
  }
  return enqueue(std::move(item), std::move(lock));
}

SerialResult<> SerialWriter::send(WriterItem item) {
  const auto ack = item.ack = std::make_shared<WriteAck>();
  MUREL_TRY(enqueue(std::move(item), std::unique_lock(mutex_)));
  return pop_unless_stopped(*ack, kNever)
      .value_or(failure(Kind::not_connected, "serial writer exited"));
}

void SerialWriter::write_owed(std::vector<DownlinkBytes> items) {
  if (items.empty()) {
    return;
  }
  size_t bytes = 0;
  {
    const std::lock_guard lock(mutex_);
    for (DownlinkBytes& item : items) {
      bytes += item.size();
      queues_.add_first({.item_class = WriterClass::hid,
                         .bytes = std::move(item),
                         .enqueued_at = steady_now(),
                         .owed = true});
    }
  }
  work_queued_.notify_one();
  kSerialLog.info("serial writer writes first what the last link owed the port bytes={} port={}",
                  bytes, port_name_);
}

SerialResult<> SerialWriter::finish_reports(std::span<const DownlinkBytes> last, Instant deadline) {
  std::unique_lock lock(mutex_);
  for (const DownlinkBytes& bytes : last) {
    if (!closed_ && !bytes.empty()) {
      push({.item_class = WriterClass::hid, .bytes = bytes}, std::move(lock));
      lock = std::unique_lock(mutex_);
    }
  }
  const bool settled =
      progressed_.wait_until(lock, deadline, [this] { return closed_ || !holds_reports(); });
  const bool stopped = closed_;
  lock.unlock();
  if (!settled || stopped) {
    owed_.owe(port_name_, last);
  }
  if (!settled) {
    return failure(Kind::timed_out, "serial write still pending");
  }
  if (stopped) {
    return writer_stopped();
  }
  return {};
}

bool SerialWriter::holds_reports() const {
  return queues_.depth(WriterClass::hid) > 0 || queues_.holds_first() ||
         (port_in_use_ && holds(batch_, WriterClass::hid));
}

SerialResult<> SerialWriter::enqueue(WriterItem item, std::unique_lock<std::mutex> lock) {
  const auto can_go_on = [&] { return closed_ || queues_.has_room(item.item_class); };
  if (!can_go_on() &&
      !this_thread::wait_until(progressed_, lock, deadline_after(kFullQueueWait), can_go_on)) {
    return failure(Kind::timed_out, "serial write queue full");
  }
  if (closed_) {
    return writer_stopped();
  }
  push(std::move(item), std::move(lock));
  return {};
}

void SerialWriter::push(WriterItem item, std::unique_lock<std::mutex> lock) {
  if (item.item_class == WriterClass::cursor) {
    diagnostics_.count(Census::offered_writer);
  }
  item.enqueued_at = steady_now();
  switch (queues_.push(std::move(item))) {
    case WriterQueues::Pushed::queued: break;
    case WriterQueues::Pushed::folded: diagnostics_.count(Census::folded_writer); break;
    case WriterQueues::Pushed::overflowed: diagnostics_.count(Census::overflow_writer); break;
  }
  lock.unlock();
  work_queued_.notify_one();
}

size_t SerialWriter::cursor_queue_depth() const {
  const std::lock_guard lock(mutex_);
  return queues_.depth(WriterClass::cursor);
}

std::optional<WriterWindowSummary> SerialWriter::window_summary() const {
  const std::lock_guard lock(mutex_);
  if (!published_) {
    return std::nullopt;
  }
  WriterWindowSummary summary = published_->window;
  summary.age_ms = saturating_cast<uint64_t>(whole_millis(steady_now() - published_->at));
  return summary;
}

std::optional<WriterWindowSummary> SerialWriter::run_summary() const {
  const std::lock_guard lock(mutex_);
  return published_ ? std::optional(published_->run) : std::nullopt;
}

void SerialWriter::run() {
  while (next_batch()) {
    const Instant taken_at = steady_now();
    BatchMeasurements measured;
    size_t written = 0;
    const SerialResult<> result = port_in_use_
                                      ? write_batch(*port_in_use_, measured, written)
                                      : failure(Kind::not_connected, "serial link suspended");
    measured.failed = !result && !measured.stalled;
    record(measured, taken_at);
    complete_batch(result, measured, written);
  }
  fail_queued_items();
}

bool SerialWriter::next_batch() {
  std::unique_lock lock(mutex_);
  work_queued_.wait(lock, [this] { return closed_ || !queues_.empty(); });
  if (closed_) {
    return false;
  }
  queues_.take_batch(batch_, steady_now());
  port_in_use_ = port_;
  return true;
}

// A write that the port takes in part is progress: the rest follows at once. Only writes that take
// nothing spend the allowance, so a slow board is written at its pace, and one that has stopped
// reading is given up on soon.
SerialResult<> SerialWriter::write_batch(SerialPort& port, BatchMeasurements& measured,
                                         size_t& written) {
  const ByteView bytes = batch_.bytes.view();
  const Instant start = steady_now();
  if (last_completion_) {
    measured.gap = write_gap_after(start - *last_completion_);
  }
  OsResult<SerialPort::Written> outcome = port.write(bytes);
  if (outcome) {
    measured.port_write = outcome->submit_time;
  }
  while (outcome) {
    written += outcome->count;
    const bool empty = outcome->count == 0;
    if (written == bytes.size() || this_thread::stop_requested() ||
        (empty && measured.zero_writes == kZeroWriteRetries)) {
      break;
    }
    measured.zero_writes += empty ? 1 : 0;
    outcome = port.write(bytes.subspan(written));
  }
  last_completion_ = steady_now();
  measured.write_complete = *last_completion_ - start;

  if (!outcome) {
    return fail(port_error(outcome.error()));
  }
  if (written < bytes.size()) {
    measured.stalled = true;
    return failure(Kind::timed_out, "overlapped serial write completed with zero bytes");
  }
  return holds(batch_, WriterClass::control) ? port.flush().map_error(port_error)
                                             : SerialResult<>();
}

void SerialWriter::record(BatchMeasurements measured, Instant taken_at) {
  if (const uint64_t generation = diagnostics_.reset_generation();
      std::exchange(reset_generation_, generation) != generation) {
    stats_.clear_run();
  }
  for (const WriterItem& item : batch_.items) {
    stats_.record_queue_wait(item.item_class, taken_at - item.enqueued_at);
  }
  if (measured.failed) {
    diagnostics_.count_write_error();
  } else if (measured.stalled) {
    diagnostics_.count_write_stall();
  }
  measured.frames = batch_.items.size();
  measured.bytes = batch_.bytes.size();
  measured.cursor_deadline_hits = batch_.cursor_deadline_hits;
  const Instant now = steady_now();
  stats_.record_batch(measured, now);

  if (const std::optional<WriterWindowSummary> window = stats_.roll_window(now)) {
    writer_window_log(
        port_name_, *window,
        switches_.write_window_log ? WindowLogging::every_window : WindowLogging::faults_only);
    const Published published{now, *window, stats_.run_summary(now)};
    const std::lock_guard lock(mutex_);
    published_ = published;
  }
}

void SerialWriter::complete_batch(const SerialResult<>& result, const BatchMeasurements& measured,
                                  size_t written) {
  const std::lock_guard lock(mutex_);
  const bool suspended = port_in_use_ == nullptr;
  if (measured.failed && !suspended && !closed_) {
    closed_ = true;
    stopping_error_ = result.error();
  }
  port_in_use_.reset();
  const auto note_failure = [&](const WriterItem& item, const SerialResult<>& outcome) {
    if (measured.failed && !outcome && !item.ack && !pending_error_) {
      pending_error_ = outcome.error();
    }
  };
  const auto finish = [&](const WriterItem& item, const SerialResult<>& outcome) {
    note_failure(item, outcome);
    settle(item, outcome);
  };
  // Backwards, so that the items put back keep their order.
  size_t end = batch_.bytes.size();
  for (auto item = batch_.items.rbegin(); item != batch_.items.rend(); ++item) {
    const size_t begin = end - item->unsent().size();
    if (end <= written) {
      // A flush that fails concerns the items of the whole batch.
      finish(*item, written == batch_.bytes.size() ? result : SerialResult<>());
    } else if (begin < written || (item->owed && !suspended)) {
      // The board waits for the rest of it, whether this writer carries on or the next link.
      note_failure(*item, result);
      item->sent += written > begin ? written - begin : 0;
      item->owed = true;
      queues_.put_first(std::move(*item));
    } else if (measured.stalled && item->item_class == WriterClass::hid) {
      queues_.put_back(std::move(*item));
    } else {
      finish(*item, result);
    }
    end = begin;
  }
  progressed_.notify_all();
}

void SerialWriter::settle(const WriterItem& item, const SerialResult<>& result) {
  if (item.item_class == WriterClass::cursor) {
    diagnostics_.count(result ? Census::completed_ok : Census::failed);
  }
  if (result && item.stamp_us) {
    diagnostics_.record_send_value(saturating_sub(micros_since_origin(), *item.stamp_us));
  }
  if (item.ack) {
    item.ack->push(result);
  }
}

void SerialWriter::fail_queued_items() {
  const std::lock_guard lock(mutex_);
  std::vector<DownlinkBytes> owed;
  size_t owed_bytes = 0;
  while (std::optional<WriterItem> item = queues_.take_first()) {
    owed.emplace_back().append(item->unsent());
    owed_bytes += item->unsent().size();
    if (item->ack) {
      item->ack->push(writer_stopped());
    }
  }
  if (!owed.empty()) {
    kSerialLog.info("serial writer stopped owing the port bytes={} port={}", owed_bytes,
                    port_name_);
    owed_.owe_first(port_name_, std::move(owed));
  }
  while (!queues_.empty()) {
    queues_.take_batch(batch_, steady_now());
    // Never written, so no cursor frame among them counts as a failed write.
    for (const WriterItem& item : batch_.items) {
      if (item.ack) {
        item.ack->push(writer_stopped());
      }
    }
  }
  progressed_.notify_all();
}

}  // namespace murel
