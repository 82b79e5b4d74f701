#include "app/hid/pending_reports.h"

#include "base/numbers.h"

namespace murel {
namespace {

// The descriptor's range, which leaves out -128.
constexpr int64_t kMaxMouseStep = 127;

bool is_mouse(const QueuedReport& queued) { return queued.report.kind() == HidReportKind::mouse; }

}  // namespace

bool PendingReports::is_lone_move() const {
  return entries_.size() == 1 && entries_[0].queued.touch_class == TouchClass::move;
}

void PendingReports::add(const QueuedReport& report) {
  Entry entry{report};
  for (size_t axis = 0; is_mouse(report) && axis < entry.motion.size(); ++axis) {
    entry.motion[axis] = int64_t{read_le<int8_t>(report.report.bytes(), 1 + axis)};
  }
  if (entries_.empty() || !coalesce(entries_.back(), entry)) {
    entries_.push_back(entry);
  }
}

// The merged entry keeps the older time, so that the wait is measured from there.
bool PendingReports::coalesce(Entry& last, const Entry& next) {
  HidReport& held = last.queued.report;
  const HidReport& newer = next.queued.report;
  if (is_mouse(last.queued) && is_mouse(next.queued) && held.buttons() == newer.buttons()) {
    for (size_t axis = 0; axis < last.motion.size(); ++axis) {
      last.motion[axis] = saturating_add(last.motion[axis], next.motion[axis]);
    }
    return true;
  }
  if (last.queued.touch_class == TouchClass::move && next.queued.touch_class == TouchClass::move &&
      held.contact_id() == newer.contact_id() && held.contact_count() == newer.contact_count()) {
    held = newer;
    return true;
  }
  return false;
}

Duration PendingReports::front_wait(Instant now) const {
  return entries_.empty() ? Duration{} : now - entries_[0].queued.enqueued_at;
}

// From the back, so that each report knows the next one of its contact that is kept.
size_t PendingReports::shed(Instant now, Duration longest) {
  constexpr size_t kNone = SIZE_MAX;
  std::array<size_t, kMaxContacts> next_of{};
  next_of.fill(kNone);
  following_.assign(entries_.size(), kNone);
  dropped_.assign(entries_.size(), false);
  const auto class_of = [&](size_t index) {
    return index == kNone ? TouchClass::other : entries_[index].queued.touch_class;
  };
  size_t taps = 0;
  for (size_t index = entries_.size(); index-- > 0;) {
    const QueuedReport& queued = entries_[index].queued;
    if (queued.report.kind() != HidReportKind::touch || queued.touch_class == TouchClass::other) {
      continue;
    }
    size_t& next = next_of[queued.report.contact_id()];
    const bool late = now - queued.enqueued_at > longest;
    if (late && queued.touch_class == TouchClass::down && class_of(next) == TouchClass::up) {
      dropped_[index] = dropped_[next] = true;
      next = following_[next];
      ++taps;
    } else if (late && queued.touch_class == TouchClass::move &&
               class_of(next) == TouchClass::move) {
      dropped_[index] = true;
    } else {
      following_[index] = next;
      next = index;
    }
  }
  for (size_t index = 0, count = entries_.size(); index < count; ++index) {
    Entry entry = entries_.pop_front();
    if (!dropped_[index]) {
      entries_.push_back(entry);
    }
  }
  return taps;
}

QueuedReport PendingReports::take_next(Instant now) {
  Entry entry = entries_.pop_front();
  QueuedReport next = entry.queued;
  if (!is_mouse(next)) {
    return next;
  }
  std::array<uint8_t, report_size(HidReportKind::mouse)> bytes{next.report.buttons()};
  for (size_t axis = 0; axis < entry.motion.size(); ++axis) {
    const int64_t step = std::clamp(entry.motion[axis], -kMaxMouseStep, kMaxMouseStep);
    bytes[1 + axis] = static_cast<uint8_t>(step);
    entry.motion[axis] -= step;
  }
  next.report = HidReport::from(HidReportKind::mouse, bytes).value();
  if (entry.motion != decltype(entry.motion){}) {
    entry.queued.enqueued_at = now;
    entries_.push_front(entry);
  }
  return next;
}

}  // namespace murel
