#include "app/cursor_link/blob_receiver.h"

#include <algorithm>

#include "base/crypto.h"
#include "base/overloaded.h"

namespace murel {
namespace {

constexpr uint32_t kChunksPerAck = 16;
constexpr Duration kStallTimeout = 20s;

}  // namespace

BlobReceiver::Outcome BlobReceiver::receive(const AppLinkMessage& message, Instant now) {
  return std::visit(
      Overloaded{[&](const app_link::BlobBegin& announced) { return begin(announced, now); },
                 [&](const app_link::BlobChunk& chunk) { return take(chunk, now); },
                 [&](const app_link::BlobEnd& last) { return end(last.transfer_id); },
                 [](const auto& /*other*/) { return Outcome(Ignored()); }},
      message);
}

BlobReceiver::Outcome BlobReceiver::begin(const app_link::BlobBegin& announced, Instant now) {
  if (announced.total_size == 0 || announced.total_size > kMaxBlobSize) {
    return abandon("blob_too_large");
  }
  transfer_ = Transfer{announced, now};
  transfer_->data.reserve(announced.total_size);
  return Acknowledge{announced.transfer_id, 0};
}

BlobReceiver::Outcome BlobReceiver::take(const app_link::BlobChunk& chunk, Instant now) {
  if (!transfer_ || transfer_->announced.transfer_id != chunk.transfer_id) {
    return Ignored();
  }
  auto& [announced, last_chunk_at, data, chunks] = *transfer_;
  if (chunk.index != chunks) {
    // Tells the phone where to go on from.
    return Acknowledge{chunk.transfer_id, chunks};
  }
  if (chunk.data.size() > announced.total_size - data.size()) {
    return abandon("blob_overrun");
  }
  append(data, chunk.data);
  last_chunk_at = now;
  if (++chunks % kChunksPerAck == 0 || data.size() == announced.total_size) {
    return Acknowledge{chunk.transfer_id, chunks};
  }
  return Progress{static_cast<uint32_t>(data.size()), announced.total_size};
}

BlobReceiver::Outcome BlobReceiver::end(uint32_t id) {
  if (!transfer_ || transfer_->announced.transfer_id != id) {
    return Ignored();
  }
  if (transfer_->data.size() < transfer_->announced.total_size) {
    return abandon("blob_truncated");
  }
  if (!std::ranges::equal(sha256(transfer_->data), transfer_->announced.sha256)) {
    return abandon("blob_checksum_mismatch");
  }
  Complete complete{std::move(transfer_->data), std::move(transfer_->announced.name)};
  transfer_.reset();
  return complete;
}

BlobReceiver::Outcome BlobReceiver::check_stall(Instant now) {
  if (transfer_ && now - transfer_->last_chunk_at >= kStallTimeout) {
    return abandon("blob_stalled");
  }
  return Ignored();
}

BlobReceiver::Abandoned BlobReceiver::abandon(std::string_view code) {
  transfer_.reset();
  return {code};
}

}  // namespace murel
