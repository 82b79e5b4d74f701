#include "app/shell/app_run.h"
#include "host/headless.h"

int main() {
  return murel::app_run([](const murel::Folders&) { return murel::make_headless_backend(); })
      .value_or(1);
}
