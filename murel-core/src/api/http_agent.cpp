#include "core/api/http_agent.h"

#include <curl/curl.h>

#include <algorithm>
#include <array>
#include <map>
#include <mutex>

#include "base/numbers.h"
#include "base/pace_watch.h"
#include "base/scope_exit.h"
#include "base/text.h"
#include "base/thread.h"

namespace murel {
namespace {

constexpr int kMaxRedirects = 5;
constexpr size_t kMaxIdleConnections = 100;

template <auto Release>
struct ReleaseWith {
  void operator()(auto* handle) const { Release(handle); }
};
using Easy = std::unique_ptr<CURL, ReleaseWith<curl_easy_cleanup>>;
using Url = std::unique_ptr<CURLU, ReleaseWith<curl_url_cleanup>>;
using CurlList = std::unique_ptr<curl_slist, ReleaseWith<curl_slist_free_all>>;
// Keeps its last connection open for the next transfer. One thread at a time may use it.
using Multi = std::unique_ptr<CURLM, ReleaseWith<curl_multi_cleanup>>;

bool is_token(std::string_view text) {
  constexpr std::string_view kTokenCharacters =
      "!#$%&'*+-.^_`|~0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  return !text.empty() && text.find_first_not_of(kTokenCharacters) == std::string_view::npos;
}

bool is_header_value(std::string_view text) {
  return std::ranges::all_of(text, [](char c) { return c == '\t' || (c >= ' ' && c <= '~'); });
}

// The library would pass a line break on, and with it a second request.
Result<> check_request(const OutgoingRequest& request) {
  if (!is_token(request.method)) {
    return fail("invalid HTTP method");
  }
  for (const auto& [name, value] : request.headers) {
    if (!is_token(name)) {
      return fail("invalid header name");
    }
    if (!is_header_value(value)) {
      return fail("invalid value for the header {}", name);
    }
  }
  return {};
}

std::string part_of(const Url& url, CURLUPart part) {
  char* text = nullptr;
  const ScopeExit release([&] { curl_free(text); });
  return curl_url_get(url.get(), part, &text, CURLU_DEFAULT_PORT) == CURLUE_OK ? text : "";
}

// `target` may be relative to what `url` already holds.
Result<> point_to(const Url& url, const std::string& target, unsigned int flags) {
  const CURLUcode code = target.empty() || target.find('\0') != std::string::npos
                             ? CURLUE_MALFORMED_INPUT
                             : curl_url_set(url.get(), CURLUPART_URL, target.c_str(), flags);
  if (code != CURLUE_OK) {
    return fail("invalid URL: {}", curl_url_strerror(code));
  }
  if (const std::string scheme = part_of(url, CURLUPART_SCHEME);
      scheme != "http" && scheme != "https") {
    return fail("invalid URL: only http and https are supported");
  }
  return {};
}

std::string origin_of(const Url& url) {
  return fmt::format("{}://{}:{}", part_of(url, CURLUPART_SCHEME), part_of(url, CURLUPART_HOST),
                     part_of(url, CURLUPART_PORT));
}

CurlList header_lines(const HeaderList& headers) {
  CurlList lines;
  const auto add = [&](const std::string& line) {
    lines.reset(curl_slist_append(lines.release(), line.c_str()));
  };
  for (const auto& [name, value] : headers) {
    // The body's framing is the library's own: a length given with it, as in an upload's
    // descriptor, would cut the body short and leave the rest to be read as the next request.
    if (equals_ignoring_case(name, "Content-Length") ||
        equals_ignoring_case(name, "Transfer-Encoding")) {
      continue;
    }
    // To the library "Name:" means no such header, and "Name;" one that is empty.
    add(trim(value).empty() ? name + ';' : fmt::format("{}: {}", name, value));
  }
  for (const char* const unwanted : {"Accept", "Content-Type", "Expect"}) {
    if (std::ranges::none_of(headers, [&](const auto& header) {
          return equals_ignoring_case(header.first, unwanted);
        })) {
      add(fmt::format("{}:", unwanted));
    }
  }
  return lines;
}

// None when a reply with this status is not followed. A PUT or a DELETE never becomes a GET, whose
// success would be taken for its own.
std::optional<std::string> method_after_redirect(uint16_t status, const std::string& method) {
  const bool becomes_get = method == "GET" || method == "POST";
  switch (status) {
    case 301:
    case 302: return becomes_get ? "GET" : method;
    case 303: return becomes_get ? std::optional<std::string>("GET") : std::nullopt;
    case 307:
    case 308: return method;
    default: return std::nullopt;
  }
}

struct Redirect {
  std::string method;
  std::string location;

  void apply_to(OutgoingRequest& request) const {
    const bool drops_body = method != request.method;
    std::erase_if(request.headers, [&](const auto& header) {
      const std::string name = to_lower_ascii(header.first);
      return name == "authorization" || name == "host" ||
             (drops_body && name.starts_with("content-"));
    });
    request.method = method;
    request.body = drops_body ? std::string_view() : request.body;
  }
};

// One request and its reply. Redirects are left to the caller: the library's own rules keep the
// credential on the same host.
class Transfer {
 public:
  Transfer(const OutgoingRequest& request, const ReplyHandlers& handlers)
      : request_(request), handlers_(handlers), headers_(header_lines(request.headers)) {}

  Result<std::optional<Redirect>> run(const HttpAgentOptions& options, const Url& url, CURLM* multi,
                                      Instant deadline) {
    if (!easy_ || multi == nullptr || !configure(options, url, deadline)) {
      return fail("the HTTP client could not be set up");
    }
    const Result<> performed = perform(multi, options.download_pace);
    if (redirect_) {
      return redirect_;
    }
    MUREL_TRY(fault_);
    MUREL_TRY(performed);
    if (!head_done_) {
      return fail("the reply ended before its headers did");
    }
    return std::nullopt;
  }

 private:
  template <class Value>
  bool set(CURLoption option, Value value) {
    return curl_easy_setopt(easy_.get(), option, value) == CURLE_OK;
  }

  bool configure(const HttpAgentOptions& options, const Url& url, Instant deadline) {
    const int64_t millis_left = std::max<int64_t>(1, whole_millis(deadline - steady_now()));
    return set(CURLOPT_CURLU, url.get()) && set(CURLOPT_PATH_AS_IS, 1L) && set(CURLOPT_PROXY, "") &&
           set(CURLOPT_NOSIGNAL, 1L) &&
           // Giving up must not wait for a name look-up that hangs.
           set(CURLOPT_QUICK_EXIT, 1L) &&
           // A download is watched in perform; 0 is no limit.
           set(CURLOPT_TIMEOUT_MS, is_download() ? 0L : saturating_cast<long>(millis_left)) &&
           set(CURLOPT_HTTP_VERSION, long{CURL_HTTP_VERSION_1_1}) &&
           set(CURLOPT_USERAGENT, options.user_agent.c_str()) &&
           set(CURLOPT_ACCEPT_ENCODING, "gzip") && set(CURLOPT_HTTPHEADER, headers_.get()) &&
           set(CURLOPT_CUSTOMREQUEST, request_.method.c_str()) &&
           set(CURLOPT_ERRORBUFFER, error_text_.data()) &&
           set(CURLOPT_HEADERFUNCTION, &relay<&Transfer::take_header_line>) &&
           set(CURLOPT_HEADERDATA, this) &&
           set(CURLOPT_WRITEFUNCTION, &relay<&Transfer::take_body>) &&
           set(CURLOPT_WRITEDATA, this) && configure_trust(options.root_certificates) &&
           configure_body();
  }

  bool configure_trust(std::string_view roots) {
    curl_blob blob{const_cast<char*>(roots.data()), roots.size(), CURL_BLOB_NOCOPY};
    // Only some TLS back ends have a default file and folder, and the others refuse the option.
    set(CURLOPT_CAINFO, static_cast<char*>(nullptr));
    set(CURLOPT_CAPATH, static_cast<char*>(nullptr));
    // Windows would fetch revocation lists in a call that no time limit or stop request can end.
    return set(CURLOPT_CAINFO_BLOB, &blob) &&
           set(CURLOPT_SSL_OPTIONS, long{CURLSSLOPT_NO_REVOKE}) &&
           set(CURLOPT_SSLVERSION, long{CURL_SSLVERSION_TLSv1_2});
  }

  // Servers want a length on a POST or a PUT, also when it is 0.
  bool configure_body() {
    const std::string_view body = request_.body;
    if (body.empty() && request_.method != "POST" && request_.method != "PUT") {
      return true;
    }
    return set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size())) &&
           set(CURLOPT_POSTFIELDS, body.empty() ? "" : body.data());
  }

  bool is_download() const { return request_.patience == DownloadPatience::while_bytes_arrive; }

  Result<> perform(CURLM* multi, const PaceLimits& pace) {
    CURLMcode state = curl_multi_add_handle(multi, easy_.get());
    const ScopeExit detach([&] { curl_multi_remove_handle(multi, easy_.get()); });
    const std::stop_callback wake(this_thread::stop_token(), [multi] { curl_multi_wakeup(multi); });
    if (is_download()) {
      watch_.emplace(pace, steady_now());
    }
    while (state == CURLM_OK) {
      if (this_thread::stop_requested()) {
        return fail("the application is exiting");
      }
      int count = 0;
      state = curl_multi_perform(multi, &count);
      if (const CURLMsg* const done = curl_multi_info_read(multi, &count)) {
        return outcome_of(done->data.result);
      }
      if (watch_) {
        MUREL_TRY(watch_->check(steady_now()));
      }
      if (state == CURLM_OK) {
        state = curl_multi_poll(multi, nullptr, 0, poll_millis(), nullptr);
      }
    }
    return fail("{}", curl_multi_strerror(state));
  }

  // Up to a second, and no later than when the download would be given up.
  int poll_millis() const {
    constexpr int64_t kLongest = 1000;
    if (!watch_) {
      return kLongest;
    }
    const int64_t left = whole_millis(watch_->gives_up_at() - steady_now()) + 1;
    return static_cast<int>(std::clamp<int64_t>(left, 1, kLongest));
  }

  Result<> outcome_of(CURLcode code) const {
    if (code == CURLE_OK) {
      return {};
    }
    return fail(lossy_utf8(error_text_[0] != '\0' ? error_text_.data() : curl_easy_strerror(code)));
  }

  template <bool (Transfer::*Take)(std::string_view)>
  static size_t relay(char* bytes, size_t /*one*/, size_t size, void* context) {
    auto* const self = static_cast<Transfer*>(context);
    bool go_on = false;
    self->fault_ = catch_faults([&] { go_on = (self->*Take)({bytes, size}); });
    return go_on ? size : CURL_WRITEFUNC_ERROR;
  }

  bool take_header_line(std::string_view line) {
    if (head_done_) {
      return true;
    }
    if (line == "\r\n" || line == "\n") {
      return finish_head();
    }
    const size_t colon = line.find(':');
    const std::string name = to_lower_ascii(line.substr(0, colon));
    const std::string_view value = trim(line.substr(colon + 1));
    if (name == "content-type" && is_header_value(value)) {
      head_.content_type = value;
    } else if (name == "content-length") {
      head_.content_length = parse_integer<uint64_t>(value);
    } else if (name == "location") {
      location_ = value;
    }
    return true;
  }

  bool finish_head() {
    long status = 0;
    curl_easy_getinfo(easy_.get(), CURLINFO_RESPONSE_CODE, &status);
    if (status < 200) {
      head_ = {};
      location_.clear();
      return true;
    }
    head_.status = saturating_cast<uint16_t>(status);
    head_done_ = true;
    if (auto method = method_after_redirect(head_.status, request_.method);
        method && !location_.empty()) {
      redirect_ = {std::move(*method), location_};
      return false;
    }
    return handlers_.on_head(head_);
  }

  bool take_body(std::string_view bytes) {
    if (!head_done_) {
      return false;
    }
    if (watch_) {
      watch_->moved(bytes.size(), steady_now());
    }
    return handlers_.on_body(bytes);
  }

  const OutgoingRequest& request_;
  const ReplyHandlers& handlers_;
  const CurlList headers_;
  std::array<char, CURL_ERROR_SIZE> error_text_{};
  const Easy easy_{curl_easy_init()};

  ReplyHead head_;
  std::string location_;
  bool head_done_ = false;
  std::optional<Redirect> redirect_;
  Result<> fault_;
  std::optional<PaceWatch> watch_;
};

}  // namespace

// The idle connections, one for each origin. The library cannot share its own between threads.
class HttpAgent::Connections {
 public:
  Multi take(const std::string& origin) {
    const std::lock_guard lock(mutex_);
    auto idle = idle_.extract(origin);
    return idle ? std::move(idle.mapped()) : Multi(curl_multi_init());
  }

  void give_back(const std::string& origin, Multi connection) {
    const std::lock_guard lock(mutex_);
    if (idle_.size() < kMaxIdleConnections) {
      idle_.try_emplace(origin, std::move(connection));
    }
  }

 private:
  std::mutex mutex_;
  std::map<std::string, Multi> idle_;
};

HttpAgent::HttpAgent(HttpAgentOptions options)
    : options_(std::move(options)), connections_(std::make_unique<Connections>()) {}

HttpAgent::~HttpAgent() = default;

Result<> HttpAgent::stream(OutgoingRequest request, const ReplyHandlers& handlers) {
  // Not at start-up, which does without the TLS library's set-up.
  static const CURLcode kInitialised = curl_global_init(CURL_GLOBAL_DEFAULT);
  if (kInitialised != CURLE_OK) {
    return fail("{}", curl_easy_strerror(kInitialised));
  }
  const Instant deadline = request.patience == DownloadPatience::while_bytes_arrive
                               ? kNever
                               : deadline_after(options_.time_limit);
  MUREL_TRY(check_request(request));
  const Url url(curl_url());
  // As it is: the path may have been signed.
  MUREL_TRY(point_to(url, request.url, CURLU_PATH_AS_IS));

  for (int redirects = 0; redirects <= kMaxRedirects; ++redirects) {
    const std::string origin = origin_of(url);
    Multi connection = connections_->take(origin);
    const Result<std::optional<Redirect>> redirect =
        Transfer(request, handlers).run(options_, url, connection.get(), deadline);
    MUREL_TRY(redirect);
    if (!*redirect) {
      connections_->give_back(origin, std::move(connection));
      return {};
    }
    MUREL_TRY(point_to(url, (*redirect)->location, CURLU_URLENCODE | CURLU_ALLOW_SPACE));
    (*redirect)->apply_to(request);
  }
  return fail("more than {} redirects", kMaxRedirects);
}

Result<FetchedReply> HttpAgent::fetch(OutgoingRequest request, size_t max_body_size) {
  std::optional<ReplyHead> head;
  std::string body;
  bool too_long = false;
  const auto keep_head = [&](const ReplyHead& arrived) {
    head = arrived;
    return true;
  };
  const auto keep_body = [&](std::string_view bytes) {
    too_long = body.size() + bytes.size() > max_body_size;
    body += too_long ? std::string_view() : bytes;
    return !too_long;
  };
  const Result<> streamed = stream(std::move(request), {keep_head, keep_body});
  if (!head) {
    return fail(streamed.error());
  }
  if (too_long) {
    return FetchedReply{*head, fail("the body is longer than {} bytes", max_body_size)};
  }
  return FetchedReply{*head, streamed.map([&] { return std::move(body); })};
}

}  // namespace murel
