// Request signatures: which paths get one, and what it covers.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/api/http_agent.h"

namespace murel {

// Patterns in which a segment in braces stands for any one segment.
std::vector<std::string> default_signed_paths();
// The path's query takes no part.
bool signed_path_matches(const std::vector<std::string>& patterns, std::string_view path);

// "/api/v1" of "https://host/api/v1/".
std::string_view signing_base_path(std::string_view base_url);
std::string signing_timestamp();
std::string signing_nonce();

struct SigningInput {
  std::string_view method;
  // As the service sees it: with the base path and the query.
  std::string path;
  std::string_view body;
  std::string_view client_info;
  std::string timestamp = signing_timestamp();
  std::string nonce = signing_nonce();
};

// Timestamp, nonce, body hash and signature.
HeaderList signing_headers(std::string_view signing_secret, const SigningInput& input);

}  // namespace murel
