// Everything in this library that is particular to Linux.
#include <fcntl.h>
#include <limits.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>
#include <poll.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <ctime>

#include "base/crypto.h"
#include "base/device_names.h"
#include "base/environment.h"
#include "base/files.h"
#include "base/links.h"
#include "base/log.h"
#include "base/text.h"
#include "system.h"

namespace murel {
namespace {

OsResult<> checked(int status) {
  if (status != 0) {
    return fail(OsError::last());
  }
  return {};
}

void require_crypto(bool succeeded) {
  if (!succeeded) {
    fatal("the system's cryptography provider failed");
  }
}

int open_flags(File::Mode mode) {
  switch (mode) {
    case File::Mode::read: return O_RDONLY;
    case File::Mode::append: return O_WRONLY | O_CREAT | O_APPEND;
    case File::Mode::truncate: return O_WRONLY | O_CREAT | O_TRUNC;
    case File::Mode::create_new: return O_WRONLY | O_CREAT | O_EXCL;
  }
  return O_RDONLY;
}

WallTime to_wall_time(const statx_timestamp& stamp) {
  return WallTime(std::chrono::seconds(stamp.tv_sec) + std::chrono::nanoseconds(stamp.tv_nsec));
}

}  // namespace

OsError OsError::last() { return {errno}; }
OsError OsError::from(const std::error_code& error) { return {error.value()}; }
bool OsError::is_not_found() const { return code == ENOENT; }
bool OsError::is_already_exists() const { return code == EEXIST; }

std::string OsError::text() const {
  return fmt::format("{} (os error {})", std::generic_category().message(code), code);
}

void set_current_thread_name(const std::string& name) {
  // The kernel refuses, rather than cuts, a name of more than 15 bytes.
  pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
}

void write_standard_error_until(std::string_view bytes, Instant deadline) {
  while (!bytes.empty()) {
    const Duration left = deadline - steady_now();
    if (left <= Duration::zero()) {
      return;
    }
    // Readiness promises room for PIPE_BUF bytes in a pipe, and a write of no more does not block.
    pollfd output{STDERR_FILENO, POLLOUT, 0};
    const int ready = poll(&output, 1, static_cast<int>(std::max<int64_t>(1, whole_millis(left))));
    if (ready < 0 && errno == EINTR) {
      continue;
    }
    if (ready <= 0 || (output.revents & POLLOUT) == 0) {
      return;
    }
    const ssize_t count =
        write(STDERR_FILENO, bytes.data(), std::min<size_t>(bytes.size(), PIPE_BUF));
    if (count < 0 && errno != EINTR) {
      return;
    }
    bytes.remove_prefix(static_cast<size_t>(std::max<ssize_t>(count, 0)));
  }
}

std::chrono::minutes local_offset_at(WallTime time) {
  const time_t seconds = std::chrono::system_clock::to_time_t(time);
  tm local{};
  return std::chrono::minutes(localtime_r(&seconds, &local) != nullptr ? local.tm_gmtoff / 60 : 0);
}

std::optional<std::string> env_text(const char* name) {
  const char* const value = std::getenv(name);
  if (value == nullptr || !is_valid_utf8(value)) {
    return std::nullopt;
  }
  return value;
}

Path path_from_text(std::string_view text) { return text; }
std::string path_text(const Path& path) { return lossy_utf8(path.native()); }

OsResult<File> File::open(const Path& path, Mode mode, FileAccess access) {
  // The system would read a name only up to its first NUL, and open another file.
  if (path.native().find('\0') != std::string::npos) {
    return fail(OsError{EINVAL});
  }
  // Without O_NONBLOCK a pipe that nobody has open at its other end would hold up the open for
  // ever; with it, one that nobody reads fails at once. The file waits as usual once it is open.
  const int descriptor = ::open(path.c_str(), open_flags(mode) | O_CLOEXEC | O_NONBLOCK,
                                access == FileAccess::owner_only ? 0600 : 0666);
  if (descriptor < 0) {
    return fail(OsError::last());
  }
  File file(descriptor);
  const int flags = fcntl(descriptor, F_GETFL);
  if (flags < 0 || fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK) < 0) {
    return fail(OsError::last());
  }
  return file;
}

OsResult<size_t> File::read(std::span<char> buffer) {
  const ssize_t count =
      TEMP_FAILURE_RETRY(::read(static_cast<int>(handle_), buffer.data(), buffer.size()));
  if (count < 0) {
    return fail(OsError::last());
  }
  return static_cast<size_t>(count);
}

OsResult<> File::write(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t count =
        TEMP_FAILURE_RETRY(::write(static_cast<int>(handle_), bytes.data(), bytes.size()));
    if (count < 0) {
      return fail(OsError::last());
    }
    bytes.remove_prefix(static_cast<size_t>(count));
  }
  return {};
}

OsResult<> File::sync() { return checked(fsync(static_cast<int>(handle_))); }

OsResult<> File::close() {
  const intptr_t handle = std::exchange(handle_, kClosed);
  return checked(handle == kClosed ? 0 : ::close(static_cast<int>(handle)));
}

OsResult<> rename_file(const Path& from, const Path& to) {
  return checked(::rename(from.c_str(), to.c_str()));
}

OsResult<> remove_file(const Path& path) { return checked(unlink(path.c_str())); }

bool names_a_device(std::string_view /*file_name*/) { return false; }

bool is_link(const Path& path) {
  std::error_code ignored;
  return std::filesystem::is_symlink(path, ignored);
}

std::optional<FileInfo> regular_file_info(const Path& path) {
  struct statx facts {};
  if (statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS | STATX_BTIME, &facts) !=
          0 ||
      !S_ISREG(facts.stx_mode)) {
    return std::nullopt;
  }
  // Not every file system records a creation time.
  const bool has_birth = (facts.stx_mask & STATX_BTIME) != 0;
  return FileInfo{path, facts.stx_size, to_wall_time(has_birth ? facts.stx_btime : facts.stx_mtime),
                  to_wall_time(facts.stx_mtime)};
}

struct Hasher::Provider {
  std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> context{EVP_MD_CTX_new(), EVP_MD_CTX_free};
};

Hasher::Hasher(HashAlgorithm algorithm) : provider_(std::make_unique<Provider>()) {
  const EVP_MD* const digest = algorithm == HashAlgorithm::md5 ? EVP_md5() : EVP_sha256();
  require_crypto(provider_->context && EVP_DigestInit(provider_->context.get(), digest) == 1);
}

Hasher::~Hasher() = default;

void Hasher::update(ByteView bytes) {
  require_crypto(EVP_DigestUpdate(provider_->context.get(), bytes.data(), bytes.size()) == 1);
}

Bytes Hasher::finish() {
  Bytes digest(EVP_MAX_MD_SIZE);
  unsigned size = 0;
  require_crypto(EVP_DigestFinal(provider_->context.get(), digest.data(), &size) == 1);
  digest.resize(size);
  return digest;
}

Bytes hmac_sha256(ByteView key, ByteView message) {
  Bytes digest(32);
  // OpenSSL reads a null key as "keep the previous one", not as an empty key.
  const void* const key_bytes = key.empty() ? static_cast<const void*>("") : key.data();
  require_crypto(HMAC(EVP_sha256(), key_bytes, static_cast<int>(key.size()), message.data(),
                      message.size(), digest.data(), nullptr) != nullptr);
  return digest;
}

void fill_random(std::span<uint8_t> bytes) {
  require_crypto(RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) == 1);
}

}  // namespace murel
