#include "app/hid/session_args.h"

namespace murel {
namespace {

enum class TransportKind { aoa, serial };
constexpr auto enum_names(TransportKind) { return names("aoa", "serial"); }

struct TaggedTransport {
  TransportKind kind = TransportKind::aoa;
  // Whatever stands here beside "aoa" is ignored.
  Json ignored_port;

  void describe(Fields& fields) {
    fields.required("kind", kind);
    fields.add("port", ignored_port);
  }
};

struct SerialTransport {
  TransportKind kind = TransportKind::serial;
  std::string port;

  void describe(Fields& fields) {
    fields.record("variant TransportChoice::Serial");
    fields.required("kind", kind);
    fields.required("port", port);
  }
};

}  // namespace

Result<> JsonCodec<TransportChoice>::read(const Json& json, TransportChoice& choice,
                                          RecordForms forms) {
  if (json.as_object() == nullptr && json.as_array() == nullptr) {
    return fail(json_type_error(json, "internally tagged enum TransportChoice"));
  }
  const Result<TaggedTransport> tagged = from_json<TaggedTransport>(json, forms);
  MUREL_TRY(tagged);
  choice = {};
  if (tagged->kind == TransportKind::serial) {
    const Result<SerialTransport> serial = from_json<SerialTransport>(json, forms);
    MUREL_TRY(serial);
    choice.serial_port = serial->port;
  }
  return {};
}

void HidSessionStartArgs::describe(Fields& fields) {
  fields.record("HidSessionStartArgs");
  fields.required("deviceSelector", device_selector);
  fields.required("devices", devices);
  fields.add("transport", transport);
  fields.add("runtimePerfLogging", runtime_perf_logging);
  fields.add("owner", owner);
}

}  // namespace murel
