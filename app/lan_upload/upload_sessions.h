// The tokens by which a phone's browser may upload for a while. Any thread may use them.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "base/time.h"

namespace murel {

class UploadSessions {
 public:
  static constexpr std::chrono::seconds kLifetime{900};

  explicit UploadSessions(const Clock& clock) : clock_(clock) {}

  // Answers the new token.
  std::string open();
  bool is_live(std::string_view token);
  void close(std::string_view token);
  void clear();

 private:
  struct Session {
    std::string token;
    Instant expiry;
  };

  void drop_expired();

  const Clock& clock_;
  std::mutex mutex_;
  std::vector<Session> sessions_;
};

}  // namespace murel
