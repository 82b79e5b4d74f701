#include "app/serial/port_names.h"

#include "base/text.h"

namespace murel {

bool is_same_port(std::string_view left, std::string_view right) {
  return left == right || is_same_port(left, serial_port_name_facts(std::string(left)), right,
                                       serial_port_name_facts(std::string(right)));
}

bool is_same_port(std::string_view left, const SerialPortNameFacts& left_facts,
                  std::string_view right, const SerialPortNameFacts& right_facts) {
  if (left_facts.device && right_facts.device) {
    return *left_facts.device == *right_facts.device;
  }
  if (!left_facts.device_object.empty() && !right_facts.device_object.empty()) {
    return equals_ignoring_case(left_facts.device_object, right_facts.device_object);
  }
  // A name that leads to no device now, such as that of a board that is being reset, is still
  // the same as itself.
  if (!left_facts.system_name.empty()) {
    left = left_facts.system_name;
  }
  if (!right_facts.system_name.empty()) {
    right = right_facts.system_name;
  }
  return left_facts.case_blind ? equals_ignoring_case(left, right) : left == right;
}

}  // namespace murel
