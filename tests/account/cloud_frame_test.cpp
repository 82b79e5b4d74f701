#include "app/account/cloud_frame.h"

#include <gmock/gmock.h>

#include "tests/support/basics/recorded_events.h"

namespace murel::test {
namespace {

TEST(CloudFrame, AFaultInsideAnOperationIsAnInternalError) {
  ApiClient api({}, nullptr);
  RecordedEvents events;
  CloudFrame frame(api, events);

  const ApiError error = error_of(frame.run(
      "profile_get", [](ApiClient&) -> ApiResult<int> { throw std::runtime_error("boom"); }));
  EXPECT_EQ(
      to_json(error).dump(),
      R"({"code":"internal_error","developerMessage":"task profile_get was aborted by a fault: boom","status":null,"traceId":null})");
  EXPECT_TRUE(events.all().empty());
}

}  // namespace
}  // namespace murel::test
