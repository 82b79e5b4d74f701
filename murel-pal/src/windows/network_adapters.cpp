#include "pal/network_adapters.h"

#include <winsock2.h>
// These need winsock2.h first, and each the one before it.
#include <ws2ipdef.h>
//
#include <iphlpapi.h>
#include <netlistmgr.h>

#include <cstring>

#include "base/bytes.h"
#include "base/text.h"
#include "windows/com.h"

namespace murel {
namespace {

constexpr ULONG kFirstBufferSize = 15'360;
constexpr int kIpv4Connectivity = NLM_CONNECTIVITY_IPV4_SUBNET |
                                  NLM_CONNECTIVITY_IPV4_LOCALNETWORK |
                                  NLM_CONNECTIVITY_IPV4_INTERNET;
// Not every MinGW import library has this class id.
constexpr CLSID kNetworkListManager{
    0xdcb00c01, 0x570f, 0x4a9b, {0x8d, 0x69, 0x19, 0x9f, 0xdb, 0xa5, 0x72, 0x3b}};

std::string text_or_empty(const wchar_t* text) {
  const bool valid = text != nullptr && to_wide(from_wide(text)) == text;
  return valid ? from_wide(text) : "";
}

LanAdapter to_adapter(const IP_ADAPTER_ADDRESSES& found) {
  const bool named = found.AdapterName != nullptr && is_valid_utf8(found.AdapterName);
  LanAdapter adapter{.adapter_name = named ? found.AdapterName : "",
                     .friendly_name = text_or_empty(found.FriendlyName),
                     .description = text_or_empty(found.Description),
                     .if_type = found.IfType,
                     .ipv4_metric = found.Ipv4Metric,
                     .up = found.OperStatus == IfOperStatusUp,
                     .has_gateway = found.FirstGatewayAddress != nullptr};
  for (const auto* entry = found.FirstUnicastAddress; entry != nullptr; entry = entry->Next) {
    const sockaddr* const socket_address = entry->Address.lpSockaddr;
    if (socket_address != nullptr && socket_address->sa_family == AF_INET) {
      AdapterAddress address{.prefix_length = entry->OnLinkPrefixLength};
      std::memcpy(address.octets.data(),
                  &reinterpret_cast<const sockaddr_in*>(socket_address)->sin_addr, 4);
      adapter.addresses.push_back(address);
    }
  }
  return adapter;
}

std::string guid_text(const GUID& id) {
  return fmt::format("{:08x}-{:04x}-{:04x}-{}-{}", id.Data1, id.Data2, id.Data3,
                     to_hex(ByteView(id.Data4).first(2)), to_hex(ByteView(id.Data4).subspan(2)));
}

LanNetworkEntry to_entry(INetworkConnection& connection) {
  LanNetworkEntry entry;
  if (ComPtr<INetwork> network; SUCCEEDED(connection.GetNetwork(&network))) {
    if (NLM_NETWORK_CATEGORY category{}; SUCCEEDED(network->GetCategory(&category))) {
      if (category == NLM_NETWORK_CATEGORY_DOMAIN_AUTHENTICATED) {
        entry.category = LanNetworkCategory::domain;
      } else if (category == NLM_NETWORK_CATEGORY_PRIVATE) {
        entry.category = LanNetworkCategory::private_network;
      }
    }
    if (ComText name; SUCCEEDED(network->GetName(name.out()))) {
      entry.name = name.text();
    }
  }
  NLM_CONNECTIVITY connectivity{};
  entry.ipv4_connectivity = SUCCEEDED(connection.GetConnectivity(&connectivity)) &&
                            (connectivity & kIpv4Connectivity) != 0;
  return entry;
}

Result<NetworkList> network_list_job() {
  ComPtr<INetworkListManager> manager;
  MUREL_TRY(com_checked(
      CoCreateInstance(kNetworkListManager, nullptr, CLSCTX_ALL, IID_PPV_ARGS(&manager)),
      "CoCreateInstance(NetworkListManager)"));
  ComPtr<IEnumNetworkConnections> connections;
  MUREL_TRY(com_checked(manager->GetNetworkConnections(&connections), "GetNetworkConnections"));

  NetworkList list;
  for (;;) {
    ComPtr<INetworkConnection> connection;
    ULONG fetched = 0;
    if (FAILED(connections->Next(1, &connection, &fetched)) || fetched == 0) {
      return list;
    }
    if (GUID adapter{}; SUCCEEDED(connection->GetAdapterId(&adapter))) {
      list[guid_text(adapter)].push_back(to_entry(*connection.Get()));
    }
  }
}

}  // namespace

std::vector<LanAdapter> scan_lan_adapters() {
  Bytes buffer(kFirstBufferSize);
  for (;;) {
    auto* const first = reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.data());
    auto size = static_cast<ULONG>(buffer.size());
    const ULONG answer = GetAdaptersAddresses(
        AF_INET, GAA_FLAG_INCLUDE_PREFIX | GAA_FLAG_INCLUDE_GATEWAYS, nullptr, first, &size);
    if (answer == ERROR_BUFFER_OVERFLOW) {
      buffer.resize(size > buffer.size() ? size : 2 * buffer.size());
      continue;
    }
    std::vector<LanAdapter> adapters;
    for (const auto* found = first; answer == NO_ERROR && found != nullptr; found = found->Next) {
      adapters.push_back(to_adapter(*found));
    }
    return adapters;
  }
}

Result<NetworkList> network_list_query(ComWorker& worker) { return worker.run(&network_list_job); }

}  // namespace murel
