#include "app/shell/lan_services.h"

#include "app/shell/log.h"

namespace murel {

LanServices::LanServices(const Folders& folders, EventSink& events, LanNetworkState& network,
                         ComWorker& com_worker, DriverHelper& helper, CursorLinkState& phone,
                         ImageUpload& images)
    : upload(folders, events, network, phone.link.trust, images),
      firewall(folders, network, helper,
               {.read_facts = [&com_worker] { return read_firewall_facts(com_worker); },
                .ports =
                    [this] {
                      return LanPorts{upload.port(), phone_.port()};
                    }}),
      phone_(phone) {
  phone.hooks.upload_image = [&images](const PhoneImage& image) {
    images.lan_upload_to_cloud(image.data, image.file_name, image.language);
  };
  phone.hooks.refuse_image = [&images](const PhoneImage& image) {
    images.report({.phase = UploadPhase::error,
                   .filename = image.file_name,
                   .code = std::string(kUploadsBusy)});
  };
}

void LanServices::start_upload_server() {
  if (const Result<uint16_t> port = upload.start()) {
    kShellLog.info("lan-upload server listening on {}:{}", kAnyAddress, *port);
    phone_.set_upload_port(*port);
  } else {
    kShellLog.warn("lan-upload server failed to start: {}", port.error());
  }
}

}  // namespace murel
