#include <gmock/gmock.h>

#include "pal/process.h"

int main(int argc, char** argv) {
  murel::prepare_process();
  testing::InitGoogleMock(&argc, argv);
  return RUN_ALL_TESTS();
}
