#include "pal/firewall_facts.h"

#include "windows/com.h"
// The others need windows.h first.
#include <netfw.h>
#include <wbemidl.h>

#include "base/text.h"
#include "windows/handle.h"

namespace murel {
namespace {

// NetFwPolicy2, which MinGW's libraries do not define.
constexpr CLSID kPolicyClass{
    0xE2B3C97F, 0x6AE1, 0x41AC, {0x81, 0x7A, 0xF6, 0xF9, 0x21, 0x66, 0xD7, 0xDD}};

struct Variant : VARIANT {
  Variant() { VariantInit(this); }
  Variant(const Variant&) = delete;
  Variant& operator=(const Variant&) = delete;
  ~Variant() { VariantClear(this); }
};

// A call that succeeds without giving its object has failed too.
template <class T>
Result<> obtained(std::string_view step, HRESULT result, const ComPtr<T>& object) {
  if (FAILED(result) || !object) {
    return fail("{}: {}", step, OsError{static_cast<int>(FAILED(result) ? result : E_POINTER)});
  }
  return {};
}

template <class T>
void** out_object(ComPtr<T>& object) {
  return reinterpret_cast<void**>(object.GetAddressOf());
}

// `read` is a getter with its last parameter left open.
template <class Raw, class Read>
std::optional<int32_t> number_from(Read read) {
  Raw value{};
  return SUCCEEDED(read(&value)) ? std::optional(static_cast<int32_t>(value)) : std::nullopt;
}

template <class Object, class Raw>
std::optional<int32_t> number_of(Object& object, HRESULT (Object::*getter)(Raw*)) {
  return number_from<Raw>([&](Raw* value) { return (object.*getter)(value); });
}

template <class Raw>
std::optional<int32_t> number_of(INetFwPolicy2& policy, int32_t profile,
                                 HRESULT (INetFwPolicy2::*getter)(NET_FW_PROFILE_TYPE2, Raw*)) {
  return number_from<Raw>([&](Raw* value) {
    return (policy.*getter)(static_cast<NET_FW_PROFILE_TYPE2>(profile), value);
  });
}

std::optional<bool> as_flag(std::optional<int32_t> number) {
  return number ? std::optional(*number != 0) : std::nullopt;
}

std::string text_of(INetFwRule& rule, HRESULT (INetFwRule::*getter)(BSTR*)) {
  ComText text;
  return SUCCEEDED((rule.*getter)(text.out())) ? text.text() : "";
}

bool names_interfaces(INetFwRule& rule) {
  Variant value;
  if (FAILED(rule.get_Interfaces(&value)) || value.vt == VT_EMPTY || value.vt == VT_NULL) {
    return false;
  }
  const bool is_array = (value.vt & (VT_ARRAY | VT_BYREF)) == VT_ARRAY;
  return !is_array || (value.parray != nullptr && value.parray->rgsabound[0].cElements > 0);
}

FirewallRuleFacts read_rule(INetFwRule& rule) {
  return {.name = text_of(rule, &INetFwRule::get_Name),
          .enabled = as_flag(number_of(rule, &INetFwRule::get_Enabled)),
          .action = number_of(rule, &INetFwRule::get_Action),
          .protocol = number_of(rule, &INetFwRule::get_Protocol),
          .profiles = number_of(rule, &INetFwRule::get_Profiles),
          .local_ports = text_of(rule, &INetFwRule::get_LocalPorts),
          .remote_ports = text_of(rule, &INetFwRule::get_RemotePorts),
          .local_addresses = text_of(rule, &INetFwRule::get_LocalAddresses),
          .remote_addresses = text_of(rule, &INetFwRule::get_RemoteAddresses),
          .interface_types = text_of(rule, &INetFwRule::get_InterfaceTypes),
          .names_interfaces = names_interfaces(rule),
          .application_name = text_of(rule, &INetFwRule::get_ApplicationName),
          .service_name = text_of(rule, &INetFwRule::get_ServiceName),
          .grouping = text_of(rule, &INetFwRule::get_Grouping)};
}

Result<std::vector<FirewallRuleFacts>> read_inbound_rules(INetFwPolicy2& policy) {
  ComPtr<INetFwRules> collection;
  ComPtr<IUnknown> enumerator;
  ComPtr<IEnumVARIANT> items;
  MUREL_TRY(obtained("Rules()", policy.get_Rules(collection.GetAddressOf()), collection));
  MUREL_TRY(obtained("_NewEnum", collection->get__NewEnum(enumerator.GetAddressOf()), enumerator));
  MUREL_TRY(obtained("cast IEnumVARIANT",
                     enumerator->QueryInterface(__uuidof(IEnumVARIANT), out_object(items)), items));

  std::vector<FirewallRuleFacts> rules;
  while (!this_thread::stop_requested()) {
    Variant item;
    ULONG count = 0;
    if (FAILED(items->Next(1, &item, &count)) || count == 0) {
      break;
    }
    ComPtr<INetFwRule> rule;
    if ((item.vt == VT_DISPATCH || item.vt == VT_UNKNOWN) && item.punkVal != nullptr &&
        SUCCEEDED(item.punkVal->QueryInterface(__uuidof(INetFwRule), out_object(rule))) &&
        number_of(*rule.Get(), &INetFwRule::get_Direction) == NET_FW_RULE_DIR_IN) {
      rules.push_back(read_rule(*rule.Get()));
    }
  }
  return rules;
}

std::string text_from(BSTR text) { return from_wide({text, SysStringLen(text)}); }

std::optional<int32_t> number_in(IWbemClassObject& row, const wchar_t* property) {
  Variant value;
  const bool read = SUCCEEDED(row.Get(property, 0, &value, nullptr, nullptr)) &&
                    SUCCEEDED(VariantChangeType(&value, &value, 0, VT_I4));
  return read ? std::optional<int32_t>(value.lVal) : std::nullopt;
}

FirewallProfileRow read_row(IWbemClassObject& object) {
  FirewallProfileRow row{
      .allow_inbound_rules = number_in(object, L"AllowInboundRules"),
      .allow_local_firewall_rules = number_in(object, L"AllowLocalFirewallRules")};
  if (Variant name;
      SUCCEEDED(object.Get(L"Name", 0, &name, nullptr, nullptr)) && name.vt == VT_BSTR) {
    row.name = text_from(name.bstrVal);
  }
  if (Variant aliases;
      SUCCEEDED(object.Get(L"DisabledInterfaceAliases", 0, &aliases, nullptr, nullptr)) &&
      aliases.vt == (VT_ARRAY | VT_BSTR) && aliases.parray != nullptr) {
    const SAFEARRAY& array = *aliases.parray;
    for (const BSTR alias :
         std::span(static_cast<BSTR*>(array.pvData), array.rgsabound[0].cElements)) {
      row.disabled_interface_aliases.push_back(text_from(alias));
    }
  }
  return row;
}

Result<std::vector<FirewallProfileRow>> read_profile_rows() {
  ComPtr<IWbemLocator> locator;
  ComPtr<IWbemServices> services;
  ComPtr<IEnumWbemClassObject> results;
  MUREL_TRY(obtained("CoCreateInstance(WbemLocator)",
                     CoCreateInstance(CLSID_WbemLocator, nullptr, CLSCTX_INPROC_SERVER,
                                      IID_IWbemLocator, out_object(locator)),
                     locator));
  MUREL_TRY(obtained("ConnectServer",
                     locator->ConnectServer(ComText("ROOT\\StandardCimv2").get(), nullptr, nullptr,
                                            nullptr, 0, nullptr, nullptr, services.GetAddressOf()),
                     services));
  MUREL_TRY(obtained(
      "CoSetProxyBlanket",
      CoSetProxyBlanket(services.Get(), RPC_C_AUTHN_WINNT, RPC_C_AUTHZ_NONE, nullptr,
                        RPC_C_AUTHN_LEVEL_CALL, RPC_C_IMP_LEVEL_IMPERSONATE, nullptr, EOAC_NONE),
      services));
  const ComText query(
      "SELECT Name,AllowInboundRules,AllowLocalFirewallRules,DisabledInterfaceAliases "
      "FROM MSFT_NetFirewallProfile");
  MUREL_TRY(obtained("ExecQuery",
                     services->ExecQuery(ComText("WQL").get(), query.get(),
                                         WBEM_FLAG_FORWARD_ONLY | WBEM_FLAG_RETURN_IMMEDIATELY,
                                         nullptr, results.GetAddressOf()),
                     results));

  std::vector<FirewallProfileRow> rows;
  // No limit on the wait, but in slices, so that a stuck WMI service cannot hold up the exit.
  constexpr LONG kSliceMs = 100;
  for (HRESULT state = S_OK;
       (state == S_OK || state == WBEM_S_TIMEDOUT) && !this_thread::stop_requested();) {
    ComPtr<IWbemClassObject> object;
    ULONG count = 0;
    state = results->Next(kSliceMs, 1, object.GetAddressOf(), &count);
    if (count > 0 && object) {
      rows.push_back(read_row(*object.Get()));
    }
  }
  return rows;
}

Result<FirewallFacts> firewall_inspect_com() {
  ComPtr<INetFwPolicy2> made;
  MUREL_TRY(obtained("CoCreateInstance(NetFwPolicy2)",
                     CoCreateInstance(kPolicyClass, nullptr, CLSCTX_ALL, __uuidof(INetFwPolicy2),
                                      out_object(made)),
                     made));
  INetFwPolicy2& policy = *made.Get();
  FirewallFacts facts{
      .profile_rows = read_profile_rows(),
      .inbound_rules = read_inbound_rules(policy),
      .current_profile_types = number_of(policy, &INetFwPolicy2::get_CurrentProfileTypes),
      .local_policy_modify_state = number_of(policy, &INetFwPolicy2::get_LocalPolicyModifyState)};
  for (const int32_t profile :
       {kFirewallProfileDomain, kFirewallProfilePrivate, kFirewallProfilePublic}) {
    facts.profiles[profile] = {
        as_flag(number_of(policy, profile, &INetFwPolicy2::get_FirewallEnabled)),
        as_flag(number_of(policy, profile, &INetFwPolicy2::get_BlockAllInboundTraffic)),
        number_of(policy, profile, &INetFwPolicy2::get_DefaultInboundAction)};
  }
  return facts;
}

}  // namespace

Result<FirewallFacts> read_firewall_facts(ComWorker& worker) {
  return worker.run(&firewall_inspect_com);
}

std::optional<std::string> canonical_path_text(const std::string& path) {
  const Handle file(CreateFileW(to_wide(path).c_str(), 0,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  constexpr DWORD kLongestPath = 32'768;
  std::wstring name(kLongestPath, L'\0');
  name.resize(file ? GetFinalPathNameByHandleW(file.get(), name.data(), kLongestPath, 0) : 0);
  return name.empty() ? std::nullopt : std::optional(from_wide(name));
}

}  // namespace murel
