// Messages of the HID stream, each behind its length, through the merging that precedes the
// transport. However they are merged, the same contacts must end up down.
#include "app/hid/hid_stream.h"

#include <bitset>

#include "app/hid/pending_reports.h"
#include "fuzz/target.h"

namespace murel::fuzz {
namespace {

using Contacts = std::bitset<256>;

void apply(const HidReport& report, Contacts& down) {
  if (report.kind() == HidReportKind::touch) {
    down[report.contact_id()] = report.touching();
  }
}

}  // namespace
}  // namespace murel::fuzz

int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace murel;
  ContactMask mask;
  PendingReports pending;
  fuzz::Contacts as_received;
  for (ByteView rest{data, size}; !rest.empty();) {
    const ByteView message = rest.subspan(1, std::min<size_t>(rest[0], rest.size() - 1));
    rest = rest.subspan(1 + message.size());
    if (const std::optional<HidReport> report = hid_stream_decode(message)) {
      fuzz::require(text_of(report->bytes()) == text_of(message.subspan(4)),
                    "a report is its payload");
      fuzz::apply(*report, as_received);
      pending.add({*report, mask.classify(*report)});
    }
  }
  fuzz::Contacts as_sent;
  while (!pending.empty()) {
    fuzz::apply(pending.take_next({}).report, as_sent);
  }
  fuzz::require(as_sent == as_received, "merging loses no down and no up");
  return 0;
}
