#include "app/lan_upload/upload_sessions.h"

#include <algorithm>

#include "app/cursor_link/trust_store.h"
#include "base/bytes.h"

namespace murel {

std::string UploadSessions::open() {
  const std::lock_guard lock(mutex_);
  drop_expired();
  sessions_.push_back({random_link_token(), clock_.now() + kLifetime});
  return sessions_.back().token;
}

bool UploadSessions::is_live(std::string_view token) {
  const std::lock_guard lock(mutex_);
  drop_expired();
  return std::ranges::any_of(
      sessions_, [&](const Session& session) { return constant_time_equal(session.token, token); });
}

void UploadSessions::close(std::string_view token) {
  const std::lock_guard lock(mutex_);
  std::erase_if(sessions_, [&](const Session& session) { return session.token == token; });
}

void UploadSessions::clear() {
  const std::lock_guard lock(mutex_);
  sessions_.clear();
}

void UploadSessions::drop_expired() {
  std::erase_if(sessions_,
                [now = clock_.now()](const Session& session) { return session.expiry <= now; });
}

}  // namespace murel
