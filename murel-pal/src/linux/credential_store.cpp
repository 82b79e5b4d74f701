#include "pal/credential_store.h"

#include <libsecret/secret.h>

#include <memory>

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

// Storing without one would have the service ask the user to create it, over the window that has
// just opened.
bool has_default_key_ring(SecretService* service, GCancellable* cancellable, GError** error) {
  SecretCollection* const key_ring = secret_collection_for_alias_sync(
      service, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, cancellable, error);
  if (key_ring != nullptr) {
    g_object_unref(key_ring);
  }
  return key_ring != nullptr;
}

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

  const std::unique_ptr<SecretService, decltype(&g_object_unref)> service(
      secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, cancellable, &error), &g_object_unref);
  if (!service || !has_default_key_ring(service.get(), cancellable, &error)) {
    return fail(CredentialError{CredentialError::Kind::unreachable,
                                error != nullptr ? error->message : "no default key ring"});
  }
  call(cancellable, &error);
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
