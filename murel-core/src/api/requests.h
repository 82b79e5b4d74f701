// What the endpoints have in common: paths, requests with the active credential, and paged lists.
#pragma once

#include <algorithm>
#include <iterator>

#include "core/api/api_client.h"

namespace murel {

// A path with outside text in the place of its "{}".
inline std::string path_with(std::string_view pattern, std::string_view text) {
  return fmt::format(fmt::runtime(pattern), percent_encode(text));
}

// "&key=value", or nothing for an absent value.
inline std::string query_item(std::string_view key, const std::optional<std::string>& value) {
  return value ? fmt::format("&{}={}", key, percent_encode(*value)) : "";
}

// For a reply whose body does not matter.
inline ApiResult<> ignoring_body(const ApiResult<std::string>& reply) {
  MUREL_TRY(reply);
  return {};
}

// The requests of one operation. All carry the credential that was active when it began.
class AccountRequests {
 public:
  AccountRequests(ApiClient& api, std::string_view language)
      : api_(api), credential_(api.active_credential()), language_(language) {}

  ApiResult<std::string> send(std::string_view method, std::string path,
                              std::optional<Json> body = {}) {
    return api_.send({.method = method,
                      .path = std::move(path),
                      .body = std::move(body),
                      .credential = credential_,
                      .language = language_});
  }

  template <class Record>
  ApiResult<Record> call(std::string_view method, std::string path, std::optional<Json> body = {}) {
    return send(method, std::move(path), std::move(body)).and_then(api_decode_reply<Record>);
  }

  // All pages or an error, never a part. `filters` is a run of query items.
  template <class Item>
  ApiResult<std::vector<Item>> collect_pages(std::string_view path, std::string_view filters = {}) {
    constexpr int kMaxPages = 1000;
    std::vector<Item> items;
    for (int number = 1; number <= kMaxPages; ++number) {
      ApiResult<Paginated<Item>> page = call<Paginated<Item>>(
          "GET", fmt::format("{}?pageSize=100&page={}{}", path, number, filters));
      MUREL_TRY(page);
      std::ranges::move(page->results, std::back_inserter(items));
      if (!page->next) {
        return items;
      }
    }
    return api_failure("invalid_response",
                       fmt::format("the list goes on after {} pages", kMaxPages));
  }

 private:
  template <class Item>
  struct Paginated {
    // Only its presence counts: it is never requested.
    std::optional<std::string> next;
    std::vector<Item> results;

    void describe(Fields& fields) {
      fields.record("Paginated");
      fields.add("next", next);
      fields.required("results", results);
    }
  };

  ApiClient& api_;
  const ActiveCredential credential_;
  const std::string_view language_;
};

}  // namespace murel
