// Where credentials and the install id outlast the process. No failure reaches the caller.
#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace murel {

class SessionStore {
 public:
  virtual ~SessionStore() = default;

  virtual std::optional<std::string> get(const std::string& account) = 0;
  virtual void set(const std::string& account, const std::string& value) = 0;
  virtual void remove(const std::string& account) = 0;
};

// The system's credential store. What that cannot take is kept in memory for this run, never in a
// file. Any thread may call it.
class CredentialSessionStore final : public SessionStore {
 public:
  explicit CredentialSessionStore(std::string service) : service_(std::move(service)) {}

  std::optional<std::string> get(const std::string& account) override;
  void set(const std::string& account, const std::string& value) override;
  void remove(const std::string& account) override;

 private:
  const std::string service_;
  std::mutex mutex_;
  std::map<std::string, std::string> fallback_;
};

}  // namespace murel
