#include "app/serial/bridge_naming.h"

#include "app/serial/bridge_probe.h"
#include "base/text.h"

namespace murel {
namespace {

using namespace bridge_line;

template <class T = void>
using NamingResult = Result<T, NameWriteFailure>;

constexpr size_t kMaxNameLength = 24;

auto failure(std::string_view code) { return fail(NameWriteFailure{std::string(code)}); }

bool is_valid_name(std::string_view name) {
  return name.size() <= kMaxNameLength &&
         std::ranges::all_of(name, [](char one) { return one >= ' ' && one <= '~' && one != '|'; });
}

// Passes over lines until one of that kind satisfies `wanted`.
template <class Line, class Wanted>
std::optional<Line> await_line(LineSubscription& lines, Instant deadline, Wanted wanted) {
  while (const std::optional<BridgeLine> line = lines.next(deadline)) {
    if (const Line* const found = std::get_if<Line>(&*line); found != nullptr && wanted(*found)) {
      return *found;
    }
  }
  return std::nullopt;
}

template <class Line>
std::optional<Line> await_line(LineSubscription& lines, Instant deadline) {
  return await_line<Line>(lines, deadline, [](const Line&) { return true; });
}

NamingResult<std::string> await_board_id(LineSubscription& lines, Instant deadline) {
  std::optional<std::string> board_id;
  while (const std::optional<BridgeLine> line = lines.next(deadline)) {
    if (const auto* const mac = std::get_if<Mac>(&*line)) {
      board_id = mac->board_id;
    } else if (const auto* const handshake = std::get_if<Handshake>(&*line)) {
      if (handshake->protocol < kNamingProtocol) {
        return failure("esp32_naming_unsupported");
      }
      if (board_id) {
        return *board_id;
      }
      break;
    }
  }
  return failure("esp32_name_probe_failed");
}

NamingResult<> await_acknowledgement(LineSubscription& lines, Instant deadline) {
  while (const std::optional<BridgeLine> line = lines.next(deadline)) {
    if (std::holds_alternative<NameSet>(*line)) {
      return {};
    }
    if (const auto* const error = std::get_if<NameError>(&*line)) {
      return failure(error->code);
    }
  }
  return failure("esp32_name_write_failed");
}

// Each line counts only after the one before it. Once a wait has failed, so do all that follow.
NamingResult<NameWritten> await_restart(LineSubscription& lines, Instant deadline,
                                        const std::string& board_id, const BridgeName& name) {
  const auto mac =
      await_line<Mac>(lines, deadline, [](const Mac& line) { return line.board_id.has_value(); });
  if (mac && mac->board_id != board_id) {
    return fail(
        NameWriteFailure{.code = "esp32_name_verify_failed", .actual_board_id = mac->board_id});
  }
  if (const auto actual = await_line<Name>(lines, deadline); actual && actual->name != name) {
    return fail(NameWriteFailure{.code = "esp32_name_verify_failed", .actual_name = actual->name});
  }
  await_line<Handshake>(lines, deadline,
                        [](const Handshake& line) { return line.protocol >= kNamingProtocol; });
  const auto status = await_line<HidStatus>(lines, deadline);
  if (!status) {
    return failure("esp32_name_reenum_timeout");
  }
  return NameWritten{board_id, status->ready};
}

}  // namespace

Result<std::optional<BridgeName>> esp32_name_read(SerialLinkState& links, const std::string& port) {
  const Result<std::shared_ptr<SerialLink>> link = links.open(port);
  MUREL_TRY(link);
  LineSubscription lines = (*link)->status().subscribe();
  ignore_error((*link)->request_line("GET_NAME"), "without an answer the wait below ends empty");
  const auto line = await_line<Name>(lines, deadline_after(NamingTimeouts{}.answer));
  return line ? std::optional(line->name) : std::nullopt;
}

std::optional<BridgeName> esp32_name_normalize(std::string_view manufacturer,
                                               std::string_view product) {
  manufacturer = trim(manufacturer);
  product = trim(product);
  if (manufacturer.empty() && product.empty()) {
    return BridgeName{"", "Murel"};
  }
  if (product.empty() || !is_valid_name(manufacturer) || !is_valid_name(product)) {
    return std::nullopt;
  }
  return BridgeName{std::string(manufacturer), std::string(product)};
}

Result<NameWritten, NameWriteFailure> esp32_name_write(SerialLinkState& links,
                                                       const std::string& port,
                                                       const BridgeName& name,
                                                       const NamingTimeouts& timeouts) {
  const Result<std::shared_ptr<SerialLink>> opened = links.open(port);
  if (!opened) {
    return failure(opened.error());
  }
  SerialLink& link = **opened;
  LineSubscription lines = link.status().subscribe();

  ignore_error(link.request_line("PING"), "without an answer the wait below fails");
  const NamingResult<std::string> board_id = await_board_id(lines, deadline_after(timeouts.answer));
  MUREL_TRY(board_id);

  if (!link.request_line(fmt::format("SET_NAME:{}|{}", name.manufacturer, name.product))) {
    return failure("esp32_name_write_failed");
  }
  MUREL_TRY(await_acknowledgement(lines, deadline_after(timeouts.answer)));

  NamingResult<NameWritten> written =
      await_restart(lines, deadline_after(timeouts.restart), *board_id, name);
  if (written) {
    serial_link_enable_applink(link);
  }
  return written;
}

}  // namespace murel
