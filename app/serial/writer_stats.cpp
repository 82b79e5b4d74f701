#include "app/serial/writer_stats.h"

#include "app/serial/log.h"
#include "base/numbers.h"

namespace murel {
namespace {

constexpr Duration kWindowLength = 1s;

void log_whole_window(std::string_view port, const WriterWindowSummary& window) {
  const LatencyMs& write = window.port_write_ms;
  const LatencyMs& complete = window.write_complete_ms;
  const LatencyMs& flush = window.port_flush_ms;
  const PerWriterClass<LatencyMs>& wait = window.queue_wait_ms;
  const PerWriteGap<uint64_t>& gaps = window.write_gap_counts;
  kSerialLog.info(
      "serial writer window port={} window_s={} batches={} frames={} bytes={} frames_per_batch={} "
      "frames_per_batch_max={} bytes_per_batch_max={} write_p50={} write_p95={} write_p99={} "
      "write_max={} complete_p50={} complete_p99={} complete_max={} flush_n={} flush_p99={} "
      "flush_max={} hid_wait_p50={} hid_wait_p99={} hid_wait_max={} cursor_wait_p50={} "
      "cursor_wait_p99={} cursor_wait_max={} reliable_wait_p99={} control_wait_p99={} errors={} "
      "zero_writes={} stalls={} f_hid={} f_cursor={} f_reliable={} f_control={} cursor_deadline={} "
      "gap_back_to_back={} gap_warm={} gap_cooling={} gap_cold={}",
      port, window.window_secs, window.batches, window.frames, window.bytes,
      window.frames_per_batch_avg, window.frames_per_batch_max, window.bytes_per_batch_max,
      write.p50, write.p95, write.p99, write.max, complete.p50, complete.p99, complete.max,
      flush.count, flush.p99, flush.max, wait.hid.p50, wait.hid.p99, wait.hid.max, wait.cursor.p50,
      wait.cursor.p99, wait.cursor.max, wait.reliable.p99, wait.control.p99, window.write_errors,
      window.zero_writes, window.write_stalls, wait.hid.count, wait.cursor.count,
      wait.reliable.count, wait.control.count, window.cursor_deadline_hits, gaps.back_to_back,
      gaps.warm, gaps.cooling, gaps.cold);
}

}  // namespace

WriteGap write_gap_after(Duration idle) {
  if (idle < 1ms) {
    return WriteGap::back_to_back;
  }
  if (idle < 10ms) {
    return WriteGap::warm;
  }
  return idle < 100ms ? WriteGap::cooling : WriteGap::cold;
}

void WriterWindowSummary::describe(Fields& fields) {
  fields.add("windowSecs", window_secs);
  fields.add("ageMs", age_ms);
  fields.add("batches", batches);
  fields.add("frames", frames);
  fields.add("bytes", bytes);
  fields.add("framesPerBatchAvg", frames_per_batch_avg);
  fields.add("framesPerBatchMax", frames_per_batch_max);
  fields.add("bytesPerBatchMax", bytes_per_batch_max);
  fields.add("portWriteMs", port_write_ms);
  fields.add("writeCompleteMs", write_complete_ms);
  fields.add("portFlushMs", port_flush_ms);
  fields.add("queueWaitHidMs", queue_wait_ms.hid);
  fields.add("queueWaitCursorMs", queue_wait_ms.cursor);
  fields.add("queueWaitReliableMs", queue_wait_ms.reliable);
  fields.add("queueWaitControlMs", queue_wait_ms.control);
  fields.add("writeErrors", write_errors);
  fields.add("zeroWrites", zero_writes);
  fields.add("writeStalls", write_stalls);
  fields.computed("framesHid", queue_wait_ms.hid.count);
  fields.computed("framesCursor", queue_wait_ms.cursor.count);
  fields.computed("framesReliable", queue_wait_ms.reliable.count);
  fields.computed("framesControl", queue_wait_ms.control.count);
  fields.add("cursorDeadlineHits", cursor_deadline_hits);
  fields.add("writeGapCounts", write_gap_counts);
  fields.add("writeGapMs", write_gap_ms).omit_if_absent();
}

void WriterWindowStats::Set::record_batch(const BatchMeasurements& batch, Instant now) {
  first_batch_at = first_batch_at.value_or(now);
  ++counters.batches;
  counters.frames += batch.frames;
  counters.bytes += batch.bytes;
  counters.frames_per_batch_max = std::max<uint64_t>(counters.frames_per_batch_max, batch.frames);
  counters.bytes_per_batch_max = std::max<uint64_t>(counters.bytes_per_batch_max, batch.bytes);
  counters.write_errors += batch.failed ? 1 : 0;
  counters.zero_writes += batch.zero_writes;
  counters.write_stalls += batch.stalled ? 1 : 0;
  counters.cursor_deadline_hits += batch.cursor_deadline_hits;
  if (batch.port_write) {
    port_write.record_duration(*batch.port_write);
  }
  write_complete.record_duration(batch.write_complete);
  write_gap[batch.gap].record_duration(batch.write_complete);
}

WriterWindowSummary WriterWindowStats::Set::summary(Instant now) const {
  WriterWindowSummary summary{counters};
  summary.window_secs = round_to_decimals(as_seconds(now - first_batch_at.value_or(now)), 3);
  if (counters.batches > 0) {
    summary.frames_per_batch_avg = round_to_decimals(
        static_cast<double>(counters.frames) / static_cast<double>(counters.batches), 1);
  }
  summary.port_write_ms = port_write.summary();
  summary.write_complete_ms = write_complete.summary();
  summary.queue_wait_ms = {queue_wait.hid.summary(), queue_wait.reliable.summary(),
                           queue_wait.cursor.summary(), queue_wait.control.summary()};
  summary.write_gap_counts = {write_gap.back_to_back.count(), write_gap.warm.count(),
                              write_gap.cooling.count(), write_gap.cold.count()};
  return summary;
}

void WriterWindowStats::record_queue_wait(WriterClass item_class, Duration wait) {
  window_.queue_wait[item_class].record_duration(wait);
  run_.queue_wait[item_class].record_duration(wait);
}

void WriterWindowStats::record_batch(const BatchMeasurements& batch, Instant now) {
  window_.record_batch(batch, now);
  run_.record_batch(batch, now);
}

std::optional<WriterWindowSummary> WriterWindowStats::roll_window(Instant now) {
  window_start_ = window_start_.value_or(now);
  if (window_.counters.batches == 0 || now - *window_start_ < kWindowLength) {
    return std::nullopt;
  }
  const WriterWindowSummary summary = window_.summary(now);
  window_ = {};
  window_start_ = now;
  return summary;
}

WriterWindowSummary WriterWindowStats::run_summary(Instant now) const {
  WriterWindowSummary summary = run_.summary(now);
  const PerWriteGap<LatencyHistogram>& gaps = run_.write_gap;
  summary.write_gap_ms = {gaps.back_to_back.summary(), gaps.warm.summary(), gaps.cooling.summary(),
                          gaps.cold.summary()};
  return summary;
}

void writer_window_log(std::string_view port, const WriterWindowSummary& window,
                       WindowLogging logging) {
  if (logging == WindowLogging::every_window) {
    log_whole_window(port, window);
  } else if (window.write_errors > 0 || window.zero_writes > 0 || window.write_stalls > 0 ||
             window.cursor_deadline_hits > 0) {
    kSerialLog.warn(
        "serial writer window fault port={} window_s={} batches={} frames={} errors={} "
        "zero_writes={} stalls={} cursor_deadline={} complete_p99={} complete_max={}",
        port, window.window_secs, window.batches, window.frames, window.write_errors,
        window.zero_writes, window.write_stalls, window.cursor_deadline_hits,
        window.write_complete_ms.p99, window.write_complete_ms.max);
  }
}

}  // namespace murel
