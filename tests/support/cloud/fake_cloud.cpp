#include "tests/support/cloud/fake_cloud.h"

#include <algorithm>

namespace murel::test {
namespace {

bool is_on_route(const WireRequest& request, std::string_view route) {
  std::string_view path = std::string_view(request.target).substr(0, request.target.find('?'));
  path.remove_prefix(path.starts_with(kApiPrefix) ? kApiPrefix.size() : 0);
  const std::string own = fmt::format("{} {}", request.method, path);
  return route.ends_with('*') ? own.starts_with(route.substr(0, route.size() - 1)) : own == route;
}

}  // namespace

FakeCloud::FakeCloud() : peer_([this](const WireRequest& request) { return answer(request); }) {}

void FakeCloud::on(std::string route, HttpPeer::Handler handler) {
  const std::lock_guard lock(mutex_);
  overrides_.emplace(overrides_.begin(), std::move(route), std::move(handler));
}

void FakeCloud::on(std::string route, WireReply reply) {
  on(std::move(route), [reply = std::move(reply)](const WireRequest&) { return reply; });
}

void FakeCloud::on_json(std::string route, std::string_view body, int status) {
  on(std::move(route), WireReply{.status = status, .body = std::string(body)});
}

void FakeCloud::forget(std::string_view route) {
  const std::lock_guard lock(mutex_);
  std::erase_if(overrides_, [&](const auto& entry) { return entry.first == route; });
}

std::string FakeCloud::host(std::string_view name, std::string bytes) {
  const std::string path = fmt::format("/storage/{}", name);
  const std::lock_guard lock(mutex_);
  model_.storage[path] = std::move(bytes);
  return url(path);
}

void FakeCloud::replace_user_sessions() {
  const std::lock_guard lock(mutex_);
  model_.replace_user_sessions();
}

std::vector<WireRequest> FakeCloud::requests(std::string_view route) const {
  const std::lock_guard lock(mutex_);
  std::vector<WireRequest> found;
  std::ranges::copy_if(requests_, std::back_inserter(found),
                       [&](const WireRequest& request) { return is_on_route(request, route); });
  return found;
}

WireRequest FakeCloud::last(std::string_view route) const {
  const std::vector<WireRequest> found = requests(route);
  if (found.empty()) {
    throw std::runtime_error(fmt::format("no request has arrived for {}", route));
  }
  return found.back();
}

WireReply FakeCloud::answer(const WireRequest& request) {
  std::unique_lock lock(mutex_);
  requests_.push_back(request);
  if (std::optional<WireReply> refusal = model_.check_credential(request)) {
    return std::move(*refusal);
  }
  const auto scripted = std::ranges::find_if(
      overrides_, [&](const auto& entry) { return is_on_route(request, entry.first); });
  if (scripted == overrides_.end()) {
    return model_.answer(request);
  }
  // A test's handler may wait.
  const HttpPeer::Handler handler = scripted->second;
  lock.unlock();
  return handler(request);
}

}  // namespace murel::test
