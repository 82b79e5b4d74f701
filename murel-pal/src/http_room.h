// Which connections the HTTP server holds, and which one gives way to a newcomer. Strangers reach
// the server, so no address may hold more than its share, and only a connection that is idle
// (waiting for its request, or lingering after its answer) is ever made to give way: one that is
// being answered or is uploading keeps its place. The server's thread only.
#pragma once

#include <cstddef>
#include <list>
#include <map>
#include <string>

namespace murel {

class HttpGuest {
 public:
  explicit HttpGuest(std::string address) : address_(std::move(address)) {}
  HttpGuest(const HttpGuest&) = delete;
  HttpGuest& operator=(const HttpGuest&) = delete;
  virtual ~HttpGuest() = default;

  const std::string& address() const { return address_; }

 protected:
  // Ends the connection; it then no longer counts.
  virtual void give_way() = 0;

 private:
  friend class HttpRoom;

  const std::string address_;
  bool present_ = false;
};

class HttpRoom {
 public:
  enum class Verdict { welcome, server_full, address_full };

  HttpRoom(size_t places, size_t places_per_address)
      : places_(places), places_per_address_(places_per_address) {}

  // Whether one more from `address` may come in. When that address holds its share, its longest
  // idle connection gives way; when the server is full, the longest idle one of any.
  Verdict make_room(const std::string& address);

  // Comes in idle.
  void enter(HttpGuest& guest);
  // At work: it keeps its place.
  void busy(HttpGuest& guest) { idle_.remove(&guest); }
  // It may give way again, after those idle for longer.
  void idle(HttpGuest& guest);
  void leave(HttpGuest& guest);

 private:
  const size_t places_;
  const size_t places_per_address_;
  size_t present_ = 0;
  std::map<std::string, size_t> held_;
  // Longest idle first.
  std::list<HttpGuest*> idle_;
};

}  // namespace murel
