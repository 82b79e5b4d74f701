// The serial writer's statistics, kept for the current one-second window and for the whole
// diagnostic run. Only the writer's thread touches them; others see published summaries.
#pragma once

#include "app/serial/latency_histogram.h"

namespace murel {

// The writer's four queues.
enum class WriterClass { hid, reliable, cursor, control };

// How long the line was idle before a write: a USB adapter that has gone quiet answers later.
enum class WriteGap { back_to_back, warm, cooling, cold };
WriteGap write_gap_after(Duration idle);

template <class T>
struct PerWriterClass {
  T hid{};
  T reliable{};
  T cursor{};
  T control{};

  T& operator[](WriterClass which) {
    return *std::array{&hid, &reliable, &cursor, &control}[static_cast<size_t>(which)];
  }
  const T& operator[](WriterClass which) const {
    return *std::array{&hid, &reliable, &cursor, &control}[static_cast<size_t>(which)];
  }
};

template <class T>
struct PerWriteGap {
  T back_to_back{};
  T warm{};
  T cooling{};
  T cold{};

  T& operator[](WriteGap which) {
    return *std::array{&back_to_back, &warm, &cooling, &cold}[static_cast<size_t>(which)];
  }

  void describe(Fields& fields) {
    fields.add("backToBack", back_to_back);
    fields.add("warm", warm);
    fields.add("cooling", cooling);
    fields.add("cold", cold);
  }
};

struct WriterCounters {
  uint64_t batches = 0;
  uint64_t frames = 0;
  uint64_t bytes = 0;
  uint64_t frames_per_batch_max = 0;
  uint64_t bytes_per_batch_max = 0;
  uint64_t write_errors = 0;
  uint64_t zero_writes = 0;
  uint64_t write_stalls = 0;
  uint64_t cursor_deadline_hits = 0;
};

struct WriterWindowSummary : WriterCounters {
  double window_secs = 0;
  uint64_t age_ms = 0;
  double frames_per_batch_avg = 0;
  LatencyMs port_write_ms{};
  LatencyMs write_complete_ms{};
  // Always empty, since flushes are not timed; readers of the summary expect the key.
  LatencyMs port_flush_ms{};
  PerWriterClass<LatencyMs> queue_wait_ms{};
  PerWriteGap<uint64_t> write_gap_counts{};
  // In a run's summary only.
  std::optional<PerWriteGap<LatencyMs>> write_gap_ms{};

  void describe(Fields& fields);
};

// What was measured of one batch.
struct BatchMeasurements {
  size_t frames = 0;
  size_t bytes = 0;
  // None when no write was started.
  std::optional<Duration> port_write{};
  Duration write_complete{};
  WriteGap gap = WriteGap::cold;
  uint64_t zero_writes = 0;
  uint64_t cursor_deadline_hits = 0;
  bool stalled = false;
  bool failed = false;
};

class WriterWindowStats {
 public:
  void record_queue_wait(WriterClass item_class, Duration wait);
  void record_batch(const BatchMeasurements& batch, Instant now);

  // The window's summary when it has lasted a second; the next window then begins.
  std::optional<WriterWindowSummary> roll_window(Instant now);
  WriterWindowSummary run_summary(Instant now) const;
  void clear_run() { run_ = {}; }

 private:
  struct Set {
    void record_batch(const BatchMeasurements& batch, Instant now);
    WriterWindowSummary summary(Instant now) const;

    WriterCounters counters;
    LatencyHistogram port_write;
    LatencyHistogram write_complete;
    PerWriterClass<LatencyHistogram> queue_wait;
    PerWriteGap<LatencyHistogram> write_gap;
    std::optional<Instant> first_batch_at;
  };

  Set window_;
  Set run_;
  std::optional<Instant> window_start_;
};

enum class WindowLogging { faults_only, every_window };
void writer_window_log(std::string_view port, const WriterWindowSummary& window,
                       WindowLogging logging);

}  // namespace murel
