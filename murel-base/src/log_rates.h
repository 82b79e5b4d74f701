// What the log session needs of every LogRate.
#pragma once

namespace murel {

// The body of the log session's thread that tells of the lines held back when their windows end.
void tell_log_rates_until_stopped();

}  // namespace murel
