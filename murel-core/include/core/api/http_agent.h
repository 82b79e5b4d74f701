// The HTTPS client. Any number of threads may send at once; each blocks until its exchange is over,
// its time limit has passed or the thread is asked to stop.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/pace_watch.h"
#include "base/result.h"
#include "base/time.h"

namespace murel {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

// How long an exchange may take: the agent's limit for the whole of it, or, for a download that
// may be large on a slow line, as long as its body keeps the download pace.
enum class DownloadPatience { whole_exchange, while_bytes_arrive };

struct OutgoingRequest {
  std::string method = "GET";
  // Absolute, http or https. Its path goes out exactly as it stands here.
  std::string url;
  HeaderList headers{};
  std::string_view body{};
  DownloadPatience patience = DownloadPatience::whole_exchange;
};

struct ReplyHead {
  uint16_t status = 0;
  std::optional<std::string> content_type{};
  std::optional<uint64_t> content_length{};

  // A redirect that was not followed is no success.
  bool succeeded() const { return status >= 200 && status < 300; }
};

// Either ends the exchange by answering false.
struct ReplyHandlers {
  std::function<bool(const ReplyHead& head)> on_head;
  // Decoded, in pieces of at most 64 KiB.
  std::function<bool(std::string_view bytes)> on_body;
};

struct FetchedReply {
  ReplyHead head;
  // Fails when the reply broke off or grew past the limit.
  Result<std::string> body;
};

// The public web's root certificates in PEM form, carried in the executable.
std::string_view bundled_root_certificates();

// A download fails after a pause of its body this long, or once it falls this far behind 1 KiB a
// second: far below any line that is of use. Only bytes of its body count: a server that sends
// header lines or interim replies sends nothing.
inline constexpr PaceLimits kDownloadPace{
    .least_bytes_per_second = 1024, .most_behind = 60s, .longest_pause = 15s};

struct HttpAgentOptions {
  std::string user_agent{};
  // For a whole exchange, with its redirects and its body.
  Duration time_limit = 15s;
  PaceLimits download_pace = kDownloadPace;
  // The only ones trusted: the system's store is not consulted.
  std::string_view root_certificates = bundled_root_certificates();
};

class HttpAgent {
 public:
  explicit HttpAgent(HttpAgentOptions options);
  ~HttpAgent();

  // The handlers see only the last reply of a chain of redirects. No error text holds a URL.
  [[nodiscard]] Result<> stream(OutgoingRequest request, const ReplyHandlers& handlers);
  // Fails when no status arrived.
  [[nodiscard]] Result<FetchedReply> fetch(OutgoingRequest request, size_t max_body_size);

 private:
  class Connections;

  const HttpAgentOptions options_;
  std::unique_ptr<Connections> connections_;
};

}  // namespace murel
