#pragma once

#include <functional>

namespace murel {

// Runs `work` with the calling thread in the multithreaded apartment, where the system has one.
void run_in_com_apartment(const std::function<void()>& work);

}  // namespace murel
