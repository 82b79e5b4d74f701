// The thread through which everything reaches the bridge. Any thread may queue.
//
// It keeps one write in flight. A second would start the moment that the first timed out empty, and
// so overtake it: a lift would reach the phone before its touch.
//
// A write that the port takes only in part is carried on from where it was cut, before anything
// else, since the board cannot read a frame that another one's bytes complete. What the writer has
// not written of such an item when it stops, it owes to the next link on the port.
#pragma once

#include "app/serial/owed_writes.h"
#include "app/serial/serial_diag.h"
#include "app/serial/serial_switches.h"
#include "app/serial/writer_queues.h"
#include "base/thread.h"
#include "pal/serial_port.h"

namespace murel {

class SerialWriter {
 public:
  SerialWriter(std::string port_name, SerialDiagnostics& diagnostics,
               const SerialSwitches& switches, OwedWrites& owed);
  ~SerialWriter() { close(); }

  [[nodiscard]] Result<> start();
  // Also forgets an error that earlier writes left behind.
  void attach(std::shared_ptr<SerialPort> port);
  // Returns once the writer has let go of the port. Until the next attach every batch fails.
  void detach();
  // Fails what is queued and ends the thread.
  void close();
  // By close, or by a failed write.
  bool stopped() const;
  // The write that stopped the writer, if one did.
  std::optional<SerialError> stopping_error() const;

  // Returns once the item is queued. The failure of its write is handed to the next caller.
  [[nodiscard]] SerialResult<> post(WriterItem item);
  // Returns once the item is written.
  [[nodiscard]] SerialResult<> send(WriterItem item);
  // What an earlier link on the port owed it: written before anything else.
  void write_owed(std::vector<DownlinkBytes> items);
  // For a session's end: queues `last`, in order, behind the HID reports however many wait, and
  // waits until all are written. A stop request does not end the wait, nor the deadline the
  // writing. When they are not written by the deadline, or cannot be since the writer stopped,
  // they are also owed to the port: lifts said twice lift nothing more.
  [[nodiscard]] SerialResult<> finish_reports(std::span<const DownlinkBytes> last,
                                              Instant deadline);
  [[nodiscard]] SerialResult<> finish_reports(const DownlinkBytes& last, Instant deadline) {
    return finish_reports(std::span(&last, 1), deadline);
  }

  size_t cursor_queue_depth() const;
  // Both are none until the first window has ended.
  std::optional<WriterWindowSummary> window_summary() const;
  std::optional<WriterWindowSummary> run_summary() const;

 private:
  struct Published {
    Instant at;
    WriterWindowSummary window;
    WriterWindowSummary run;
  };

  SerialResult<> enqueue(WriterItem item, std::unique_lock<std::mutex> lock);
  void push(WriterItem item, std::unique_lock<std::mutex> lock);
  bool holds_reports() const;

  void run();
  bool next_batch();
  SerialResult<> write_batch(SerialPort& port, BatchMeasurements& measured, size_t& written);
  void record(BatchMeasurements measured, Instant taken_at);
  void complete_batch(const SerialResult<>& result, const BatchMeasurements& measured,
                      size_t written);
  void settle(const WriterItem& item, const SerialResult<>& result);
  void fail_queued_items();

  const std::string port_name_;
  SerialDiagnostics& diagnostics_;
  const SerialSwitches& switches_;
  OwedWrites& owed_;

  mutable std::mutex mutex_;
  std::condition_variable work_queued_;
  // Room in a queue, the end of a write, or the writer's end.
  std::condition_variable_any progressed_;
  WriterQueues queues_;
  std::shared_ptr<SerialPort> port_;
  // The port of the write in flight.
  std::shared_ptr<SerialPort> port_in_use_;
  std::optional<SerialError> pending_error_;
  std::optional<SerialError> stopping_error_;
  std::optional<Published> published_;
  bool closed_ = false;
  // Changed only by the thread, under the lock.
  WriteBatch batch_;

  // The thread's own.
  WriterWindowStats stats_;
  uint64_t reset_generation_ = 0;
  std::optional<Instant> last_completion_;

  Thread thread_;
};

}  // namespace murel
