#include "com_apartment.h"

namespace murel {

void run_in_com_apartment(const std::function<void()>& work) { work(); }

}  // namespace murel
