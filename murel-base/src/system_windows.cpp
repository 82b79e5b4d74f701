// Everything in this library that is particular to Windows.
#include <windows.h>
// The others need windows.h first.
#include <bcrypt.h>
#include <sddl.h>

#include <algorithm>
#include <array>
#include <ctime>
#include <memory>

#include "base/crypto.h"
#include "base/device_names.h"
#include "base/environment.h"
#include "base/files.h"
#include "base/links.h"
#include "base/log.h"
#include "base/numbers.h"
#include "base/scope_exit.h"
#include "base/text.h"
#include "system.h"

namespace murel {
namespace {

OsResult<> checked(BOOL succeeded) {
  if (succeeded == FALSE) {
    return fail(OsError::last());
  }
  return {};
}

void require_crypto(NTSTATUS status) {
  if (!BCRYPT_SUCCESS(status)) {
    fatal("the system's cryptography provider failed");
  }
}

HANDLE as_handle(intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

std::pair<DWORD, DWORD> rights_and_disposition(File::Mode mode) {
  switch (mode) {
    case File::Mode::read: break;
    case File::Mode::append: return {FILE_GENERIC_WRITE & ~FILE_WRITE_DATA, OPEN_ALWAYS};
    case File::Mode::truncate: return {GENERIC_WRITE, CREATE_ALWAYS};
    case File::Mode::create_new: return {GENERIC_WRITE, CREATE_NEW};
  }
  return {GENERIC_READ, OPEN_EXISTING};
}

// Full access for the process's user and nobody else, with nothing inherited from the folder.
OsResult<> make_owner_only_descriptor(PSECURITY_DESCRIPTOR& descriptor) {
  HANDLE token = nullptr;
  MUREL_TRY(checked(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)));
  const ScopeExit close_token([&] { CloseHandle(token); });
  struct {
    TOKEN_USER user;
    std::array<BYTE, SECURITY_MAX_SID_SIZE> room_for_sid;
  } facts{};
  DWORD size = 0;
  MUREL_TRY(checked(GetTokenInformation(token, TokenUser, &facts, sizeof facts, &size)));
  wchar_t* sid = nullptr;
  MUREL_TRY(checked(ConvertSidToStringSidW(facts.user.User.Sid, &sid)));
  const std::wstring rule = L"D:P(A;;FA;;;" + std::wstring(sid) + L")";
  LocalFree(sid);
  return checked(ConvertStringSecurityDescriptorToSecurityDescriptorW(rule.c_str(), SDDL_REVISION_1,
                                                                      &descriptor, nullptr));
}

uint64_t join_halves(DWORD high, DWORD low) { return (uint64_t{high} << 32) | low; }

WallTime to_wall_time(const FILETIME& time) {
  constexpr uint64_t kTicksFrom1601To1970 = 116'444'736'000'000'000;
  const uint64_t ticks = join_halves(time.dwHighDateTime, time.dwLowDateTime);
  return WallTime(std::chrono::microseconds(saturating_sub(ticks, kTicksFrom1601To1970) / 10));
}

class HashObject {
 public:
  HashObject(const wchar_t* algorithm, ULONG digest_size, std::optional<ByteView> hmac_key)
      : digest_size_(digest_size) {
    require_crypto(BCryptOpenAlgorithmProvider(&algorithm_, algorithm, nullptr,
                                               hmac_key ? BCRYPT_ALG_HANDLE_HMAC_FLAG : 0));
    const ByteView key = hmac_key.value_or(ByteView{});
    require_crypto(BCryptCreateHash(algorithm_, &hash_, nullptr, 0, const_cast<PUCHAR>(key.data()),
                                    static_cast<ULONG>(key.size()), 0));
  }
  HashObject(const HashObject&) = delete;
  HashObject& operator=(const HashObject&) = delete;
  ~HashObject() {
    BCryptDestroyHash(hash_);
    BCryptCloseAlgorithmProvider(algorithm_, 0);
  }

  void update(ByteView bytes) {
    require_crypto(BCryptHashData(hash_, const_cast<PUCHAR>(bytes.data()),
                                  static_cast<ULONG>(bytes.size()), 0));
  }

  Bytes finish() {
    Bytes digest(digest_size_);
    require_crypto(BCryptFinishHash(hash_, digest.data(), digest_size_, 0));
    return digest;
  }

 private:
  BCRYPT_ALG_HANDLE algorithm_ = nullptr;
  BCRYPT_HASH_HANDLE hash_ = nullptr;
  ULONG digest_size_;
};

}  // namespace

OsError OsError::last() { return {static_cast<int>(GetLastError())}; }

OsError OsError::from(const std::error_code& error) {
  if (error.category() != std::generic_category()) {
    return {error.value()};
  }
  // std::filesystem goes through the C library, and reports its errno values.
  switch (error.value()) {
    case ENOENT: return {ERROR_FILE_NOT_FOUND};
    case ENOTDIR: return {ERROR_DIRECTORY};
    case EEXIST: return {ERROR_ALREADY_EXISTS};
    case EACCES: return {ERROR_ACCESS_DENIED};
    case ENOSPC: return {ERROR_DISK_FULL};
    case EINVAL: return {ERROR_INVALID_NAME};
    default: return {ERROR_GEN_FAILURE};
  }
}

bool OsError::is_not_found() const {
  return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND;
}

bool OsError::is_already_exists() const {
  return code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS;
}

std::string OsError::text() const {
  std::array<wchar_t, 1024> message{};
  const DWORD size =
      FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                     static_cast<DWORD>(code), 0, message.data(), message.size(), nullptr);
  const std::string words = size > 0 ? from_wide({message.data(), size}) : "Unknown error";
  return fmt::format("{} (os error {})", trim(words), code);
}

void set_current_thread_name(const std::string& name) {
  // Windows 10 1607 and later; MinGW has no import for it.
  using SetDescription = HRESULT(WINAPI*)(HANDLE, PCWSTR);
  const FARPROC found = GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "SetThreadDescription");
  if (const auto set = reinterpret_cast<SetDescription>(reinterpret_cast<void*>(found))) {
    set(GetCurrentThread(), to_wide(name).c_str());
  }
}

void write_standard_error_until(std::string_view bytes, Instant deadline) {
  // A write to a pipe that nobody reads cannot be cut short, so it runs on a thread of its own,
  // which the process does not wait for. The thread owns the copy; it is left behind when the
  // write never ends, since the process ends next.
  struct Write {
    HANDLE output;
    std::string bytes;
  };
  auto* const write = new Write{GetStdHandle(STD_ERROR_HANDLE), std::string(bytes)};
  const auto body = [](void* data) -> DWORD {
    const std::unique_ptr<Write> owned(static_cast<Write*>(data));
    std::string_view rest = owned->bytes;
    DWORD count = 0;
    while (!rest.empty() && WriteFile(owned->output, rest.data(), static_cast<DWORD>(rest.size()),
                                      &count, nullptr) != FALSE) {
      rest.remove_prefix(count);
    }
    return 0;
  };
  HANDLE const thread = CreateThread(nullptr, 0, body, write, 0, nullptr);
  if (thread == nullptr) {
    delete write;
    return;
  }
  const Duration left = std::max(deadline - steady_now(), Duration::zero());
  WaitForSingleObject(thread, static_cast<DWORD>(whole_millis(left)));
  CloseHandle(thread);
}

std::chrono::minutes local_offset_at(WallTime time) {
  const time_t seconds = std::chrono::system_clock::to_time_t(time);
  tm local{};
  return std::chrono::minutes(
      localtime_s(&local, &seconds) == 0 ? (_mkgmtime(&local) - seconds) / 60 : 0);
}

std::optional<std::string> env_text(const char* name) {
  const std::wstring wide_name = to_wide(name);
  std::wstring value(GetEnvironmentVariableW(wide_name.c_str(), nullptr, 0), L'\0');
  if (value.empty()) {
    return std::nullopt;
  }
  value.resize(
      GetEnvironmentVariableW(wide_name.c_str(), value.data(), static_cast<DWORD>(value.size())));
  std::string text = from_wide(value);
  return to_wide(text) == value ? std::optional(std::move(text)) : std::nullopt;
}

Path path_from_text(std::string_view text) { return to_wide(text); }
std::string path_text(const Path& path) { return from_wide(Path(path).make_preferred().native()); }

OsResult<File> File::open(const Path& path, Mode mode, FileAccess access) {
  // The system would read a name only up to its first NUL, and open another file.
  if (path.native().find(L'\0') != std::wstring::npos) {
    return fail(OsError{ERROR_INVALID_NAME});
  }
  SECURITY_ATTRIBUTES security{sizeof security, nullptr, FALSE};
  const ScopeExit free_descriptor([&] { LocalFree(security.lpSecurityDescriptor); });
  if (access == FileAccess::owner_only) {
    MUREL_TRY(make_owner_only_descriptor(security.lpSecurityDescriptor));
  }
  const auto [rights, disposition] = rights_and_disposition(mode);
  const HANDLE handle =
      CreateFileW(path.c_str(), rights, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  &security, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  MUREL_TRY(checked(handle != INVALID_HANDLE_VALUE));
  return File(reinterpret_cast<intptr_t>(handle));
}

OsResult<size_t> File::read(std::span<char> buffer) {
  DWORD count = 0;
  MUREL_TRY(checked(ReadFile(as_handle(handle_), buffer.data(),
                             saturating_cast<DWORD>(buffer.size()), &count, nullptr)));
  return count;
}

OsResult<> File::write(std::string_view bytes) {
  for (DWORD count = 0; !bytes.empty(); bytes.remove_prefix(count)) {
    MUREL_TRY(checked(WriteFile(as_handle(handle_), bytes.data(),
                                saturating_cast<DWORD>(bytes.size()), &count, nullptr)));
  }
  return {};
}

OsResult<> File::sync() { return checked(FlushFileBuffers(as_handle(handle_))); }

OsResult<> File::close() {
  const intptr_t handle = std::exchange(handle_, kClosed);
  return checked(handle == kClosed ? TRUE : CloseHandle(as_handle(handle)));
}

OsResult<> rename_file(const Path& from, const Path& to) {
  // A reader or a virus scanner that has the target open makes the rename fail for a moment.
  for (int attempts_left = 20;; --attempts_left) {
    const OsResult<> moved = checked(
        MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED));
    const int code = moved ? ERROR_SUCCESS : moved.error().code;
    if (attempts_left == 0 || (code != ERROR_ACCESS_DENIED && code != ERROR_SHARING_VIOLATION)) {
      return moved;
    }
    Sleep(10);
  }
}

OsResult<> remove_file(const Path& path) { return checked(DeleteFileW(path.c_str())); }

bool names_a_device(std::string_view file_name) {
  // The system reads up to the first dot, and drops the spaces at the end of what it read.
  std::string_view name = file_name.substr(0, file_name.find('.'));
  name = name.substr(0, name.find_last_not_of(' ') + 1);
  if (name.size() == 4 && (equals_ignoring_case(name.substr(0, 3), "com") ||
                           equals_ignoring_case(name.substr(0, 3), "lpt"))) {
    return name.back() >= '0' && name.back() <= '9';
  }
  constexpr std::array kDevices{"con", "prn", "aux", "nul", "conin$", "conout$"};
  return std::ranges::any_of(
      kDevices, [&](const char* device) { return equals_ignoring_case(name, device); });
}

bool is_link(const Path& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

std::optional<FileInfo> regular_file_info(const Path& path) {
  WIN32_FILE_ATTRIBUTE_DATA facts{};
  if (GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &facts) == FALSE ||
      (facts.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0) {
    return std::nullopt;
  }
  return FileInfo{path, join_halves(facts.nFileSizeHigh, facts.nFileSizeLow),
                  to_wall_time(facts.ftCreationTime), to_wall_time(facts.ftLastWriteTime)};
}

struct Hasher::Provider : HashObject {
  using HashObject::HashObject;
};

Hasher::Hasher(HashAlgorithm algorithm)
    : provider_(algorithm == HashAlgorithm::md5
                    ? std::make_unique<Provider>(BCRYPT_MD5_ALGORITHM, 16, std::nullopt)
                    : std::make_unique<Provider>(BCRYPT_SHA256_ALGORITHM, 32, std::nullopt)) {}

Hasher::~Hasher() = default;
void Hasher::update(ByteView bytes) { provider_->update(bytes); }
Bytes Hasher::finish() { return provider_->finish(); }

Bytes hmac_sha256(ByteView key, ByteView message) {
  HashObject hash(BCRYPT_SHA256_ALGORITHM, 32, key);
  hash.update(message);
  return hash.finish();
}

void fill_random(std::span<uint8_t> bytes) {
  require_crypto(BCryptGenRandom(nullptr, bytes.data(), static_cast<ULONG>(bytes.size()),
                                 BCRYPT_USE_SYSTEM_PREFERRED_RNG));
}

}  // namespace murel
