// The cloud service and its object storage on loopback. Left alone it behaves as ServiceModel says;
// a test can put its own answer on any route, and look at all that arrived. Any thread may use it.
//
// A route is a method and a path without its query; the API's paths lack their prefix:
// "POST /basemaps/upload-sessions", "PUT /storage/basemap-1". A "*" at its end matches any rest.
#pragma once

#include <mutex>

#include "tests/support/cloud/service_model.h"

namespace murel::test {

class FakeCloud {
 public:
  FakeCloud();

  // The value for MUREL_API_BASE_URL.
  std::string base_url() const { return url(kApiPrefix); }
  std::string url(std::string_view path) const { return peer_.origin() + std::string(path); }

  // The latest answer for a route counts. Tokens and signatures are still checked first.
  void on(std::string route, HttpPeer::Handler handler);
  void on(std::string route, WireReply reply);
  void on_json(std::string route, std::string_view body, int status = 200);
  // Back to the service's own answer.
  void forget(std::string_view route);

  // Puts an object into storage, and answers its address.
  std::string host(std::string_view name, std::string bytes);
  void replace_user_sessions();

  std::vector<WireRequest> requests(std::string_view route = "*") const;
  // Throws when there has been none.
  WireRequest last(std::string_view route = "*") const;
  int connections_accepted() const { return peer_.connections_accepted(); }

 private:
  WireReply answer(const WireRequest& request);

  mutable std::mutex mutex_;
  ServiceModel model_;
  std::vector<std::pair<std::string, HttpPeer::Handler>> overrides_;
  std::vector<WireRequest> requests_;
  HttpPeer peer_;
};

}  // namespace murel::test
