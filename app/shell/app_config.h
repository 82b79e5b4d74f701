// The first window, and what each window's page may ask of the host.
#pragma once

#include "host/host.h"

namespace murel {

AppConfig app_config();

}  // namespace murel
