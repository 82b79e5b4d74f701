// An HTTP/1.1 server that strangers may reach. One thread serves all connections, whose number,
// header size and waiting time are bounded; only an upload that its router has admitted can take
// memory or a worker. Every connection carries one request.
#pragma once

#include <functional>
#include <memory>
#include <variant>
#include <vector>

#include "base/files.h"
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

class HttpServer {
 public:
  [[nodiscard]] static NetResult<std::unique_ptr<HttpServer>> bind(const Endpoint& local);
  ~HttpServer();

  [[nodiscard]] Result<> start(const std::string& thread_name, HttpRouter router);
  // None unless it is serving. Any thread may ask.
  std::optional<uint16_t> port() const;

 private:
  class Service;
  explicit HttpServer(std::unique_ptr<Service> service);

  std::unique_ptr<Service> service_;
};

}  // namespace murel
