// An HTTP/1.1 server that strangers may reach. One thread serves all connections, whose number,
// number from one address, header size, waiting time and reading pace are bounded; only an upload
// that its router has admitted can take memory or a worker. Every connection carries one request.
#pragma once

#include <functional>
#include <memory>
#include <variant>
#include <vector>

#include "base/files.h"
#include "base/pace_watch.h"
#include "pal/socket.h"

namespace murel {

using HttpFields = std::vector<std::pair<std::string, std::string>>;

struct HttpRequestHead {
  std::string method{};
  // As sent, not decoded.
  std::string target{};
  HttpFields headers{};

  // The first of that name, in any case; empty when there is none.
  std::string_view header(std::string_view name) const;
};

struct HttpAnswer {
  // Sent piece by piece, never held whole.
  struct FileBody {
    File file;
    uint64_t size = 0;
  };

  int status = 200;
  HttpFields headers{};
  std::variant<std::string, FileBody> body{};
};

struct HttpUpload {
  enum class Failure { unreadable, too_large };

  size_t max_size = 0;
  // Runs on a worker, and may wait.
  std::function<HttpAnswer(Result<std::string, Failure> body)> finish{};
};

// Runs on the server's thread before any of the body is read, and must not wait.
using HttpRouter = std::function<std::variant<HttpAnswer, HttpUpload>(const HttpRequestHead&)>;

struct HttpLimits {
  size_t connections = 256;
  // So that one stranger cannot shut out the others: a phone's browser opens six at most.
  size_t connections_per_address = 16;
  // Whoever takes an answer, or sends an upload's body, more slowly is dropped. Of no use to a
  // phone, which moves the companion app's package far faster on the slowest Wi-Fi, it would let a
  // stranger hold a place for hours.
  PaceLimits least_pace{.least_bytes_per_second = 4096, .most_behind = 60s};
};

// Why a connection was ended before it had its answer, or its upload was given up.
enum class HttpTurnedAway { server_full, address_full, slow_reader, slow_sender };
// Runs on the server's thread, and must not wait.
using HttpTurnedAwayNote = std::function<void(HttpTurnedAway why, const std::string& address)>;

class HttpServer {
 public:
  [[nodiscard]] static NetResult<std::unique_ptr<HttpServer>> bind(const Endpoint& local);
  ~HttpServer();

  [[nodiscard]] Result<> start(const std::string& thread_name, HttpRouter router,
                               const HttpLimits& limits = {},
                               HttpTurnedAwayNote turned_away = nullptr);
  // None unless it is serving. Any thread may ask.
  std::optional<uint16_t> port() const;

 private:
  class Service;
  explicit HttpServer(std::unique_ptr<Service> service);

  std::unique_ptr<Service> service_;
};

}  // namespace murel
