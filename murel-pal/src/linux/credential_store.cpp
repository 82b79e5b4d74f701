#include "pal/credential_store.h"

#include <libsecret/secret.h>

#include "base/scope_exit.h"
#include "base/thread.h"

namespace murel {
namespace {

constexpr const char* kService = "service";
constexpr const char* kAccount = "username";
constexpr SecretSchema kSchema{.name = "org.freedesktop.Secret.Generic",
                               .flags = SECRET_SCHEMA_NONE,
                               .attributes = {{kService, SECRET_SCHEMA_ATTRIBUTE_STRING},
                                              {kAccount, SECRET_SCHEMA_ATTRIBUTE_STRING}}};

// The service may be showing its unlock prompt, which must not hold up the exit.
CredentialResult<> call_service(const std::function<void(GCancellable*, GError**)>& call) {
  GCancellable* const cancellable = g_cancellable_new();
  GError* error = nullptr;
  const ScopeExit release([&] {
    g_clear_error(&error);
    g_object_unref(cancellable);
  });
  const std::stop_callback cancel(this_thread::stop_token(),
                                  [cancellable] { g_cancellable_cancel(cancellable); });

  SecretService* const service =
      secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, cancellable, &error);
  if (service == nullptr) {
    return fail(CredentialError{CredentialError::Kind::unreachable,
                                error != nullptr ? error->message : "no secret service"});
  }
  call(cancellable, &error);
  g_object_unref(service);
  if (error != nullptr) {
    return fail(CredentialError{.text = error->message});
  }
  return {};
}

}  // namespace

CredentialResult<std::optional<std::string>> read_credential(const CredentialName& name) {
  std::optional<std::string> value;
  MUREL_TRY(call_service([&](GCancellable* cancellable, GError** error) {
    if (gchar* const found = secret_password_lookup_sync(&kSchema, cancellable, error, kService,
                                                         name.service.c_str(), kAccount,
                                                         name.account.c_str(), nullptr)) {
      value = found;
      secret_password_free(found);
    }
  }));
  return value;
}

CredentialResult<> write_credential(const CredentialName& name, const std::string& value) {
  const std::string label = name.account + '.' + name.service;
  return call_service([&](GCancellable* cancellable, GError** error) {
    secret_password_store_sync(&kSchema, SECRET_COLLECTION_DEFAULT, label.c_str(), value.c_str(),
                               cancellable, error, kService, name.service.c_str(), kAccount,
                               name.account.c_str(), nullptr);
  });
}

CredentialResult<> delete_credential(const CredentialName& name) {
  return call_service([&](GCancellable* cancellable, GError** error) {
    secret_password_clear_sync(&kSchema, cancellable, error, kService, name.service.c_str(),
                               kAccount, name.account.c_str(), nullptr);
  });
}

}  // namespace murel
