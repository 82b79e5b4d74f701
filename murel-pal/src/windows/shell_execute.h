#pragma once

#include <string>

#include "windows/handle.h"

namespace murel {

// ShellExecuteExW, from any thread. The handle is empty when the shell started no new process.
[[nodiscard]] OsResult<Handle> shell_execute(const wchar_t* verb, const std::wstring& file,
                                             const std::wstring& parameters, int show,
                                             const wchar_t* working_folder = nullptr);

}  // namespace murel
