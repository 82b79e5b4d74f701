// The bundled page, as the build has put it into the executable.
#pragma once

#include "host/page.h"

namespace murel {

std::vector<PageFile> embedded_page();

}  // namespace murel
