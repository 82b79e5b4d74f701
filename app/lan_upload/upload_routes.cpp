#include "app/lan_upload/upload_routes.h"

#include "app/lan_upload/app_package.h"
#include "base/percent_decoding.h"
#include "base/text.h"

namespace murel {

// Defined by murel_embed_file.
std::string_view upload_page();

namespace {

constexpr size_t kMaxImageSize = size_t{30} * 1024 * 1024;

HttpAnswer json_answer(int status, Json::Object members) {
  return {status,
          {{"Content-Type", "application/json"}},
          Json::object_in_order(std::move(members)).dump()};
}

HttpAnswer refusal(int status, std::string_view code) {
  return json_answer(status, {{"ok", false}, {"code", code}});
}

HttpAnswer answer_ping(const UploadRoutes& server, std::string_view query) {
  const std::string token = lan_upload_query_param(query, "t").value_or("");
  if (!server.sessions.is_live(token)) {
    return refusal(401, "lan_token_invalid");
  }
  server.images.report({UploadPhase::connected, token});
  return json_answer(200, {{"ok", true}});
}

HttpAnswer answer_package(const UploadRoutes& server) {
  server.package_access.tell();
  const Path path = apk_path(server.folders).value_or(Path());
  std::error_code unknown_size;
  const uint64_t size = std::filesystem::file_size(path, unknown_size);
  OsResult<File> file = File::open(path, File::Mode::read);
  if (!file || unknown_size) {
    return refusal(404, "apk_unavailable");
  }
  const std::string name = fmt::format("murel-{}.apk", bundled_app_version(server.folders));
  return {200,
          {{"Content-Type", "application/vnd.android.package-archive"},
           {"Content-Disposition", "attachment; filename=" + quote(name)}},
          HttpAnswer::FileBody{std::move(*file), size}};
}

bool trusted_secret_matches(const TrustStore& trust, std::string_view secret) {
  const std::optional<TrustedDevice> phone = secret.empty() ? std::nullopt : trust.load();
  return phone && constant_time_equal(phone->secret, secret);
}

HttpAnswer finish_upload(ImageUpload& images, const ImageOrigin& image,
                         const Result<std::string, HttpUpload::Failure>& body) {
  const Result<std::string> id =
      body ? images.store(image, bytes_of(*body))
           : fail("{}", body.error() == HttpUpload::Failure::too_large ? "basemap_too_large"
                                                                       : "lan_read_failed");
  if (!id) {
    images.report({.phase = UploadPhase::error, .token = image.token, .code = id.error()});
    return refusal(400, id.error());
  }
  return json_answer(200, {{"ok", true}, {"id", *id}});
}

std::variant<HttpAnswer, HttpUpload> admit_upload(const UploadRoutes& server,
                                                  std::string_view query,
                                                  std::string_view languages) {
  ImageOrigin image{.token = lan_upload_query_param(query, "t").value_or(""),
                    .filename = lan_upload_query_param(query, "name").value_or("screenshot.jpg"),
                    .language = contains(to_lower_ascii(languages), "zh") ? "zh-CN" : "en-US"};
  if (!server.sessions.is_live(image.token)) {
    if (!trusted_secret_matches(server.trust, lan_upload_query_param(query, "s").value_or(""))) {
      return refusal(401, "lan_token_invalid");
    }
    image.token.clear();
  }
  server.images.report({UploadPhase::uploading, image.token, image.filename});
  return HttpUpload{kMaxImageSize, [&images = server.images, image](const auto& body) {
                      return finish_upload(images, image, body);
                    }};
}

}  // namespace

std::optional<std::string> lan_upload_query_param(std::string_view query, std::string_view name) {
  const std::string start = fmt::format("{}=", name);
  for (const std::string_view piece : split(query, '&')) {
    if (piece.starts_with(start)) {
      return percent_decoded(piece.substr(start.size()), ' ');
    }
  }
  return std::nullopt;
}

std::variant<HttpAnswer, HttpUpload> UploadRoutes::route(const HttpRequestHead& request) const {
  const std::string_view target = request.target;
  const std::string_view path = target.substr(0, target.find('?'));
  const std::string_view query = target.substr(std::min(path.size() + 1, target.size()));
  const auto is = [&](std::string_view method, std::string_view route) {
    return request.method == method && path == route;
  };
  if (is("GET", "/")) {
    return HttpAnswer{
        200, {{"Content-Type", "text/html; charset=utf-8"}}, std::string(upload_page())};
  }
  if (is("GET", "/api/ping")) {
    return answer_ping(*this, query);
  }
  if (is("POST", "/api/upload")) {
    return admit_upload(*this, query, request.header("Accept-Language"));
  }
  if (is("GET", kPackageRoute)) {
    return answer_package(*this);
  }
  return HttpAnswer{is("GET", "/favicon.ico") ? 204 : 404};
}

}  // namespace murel
