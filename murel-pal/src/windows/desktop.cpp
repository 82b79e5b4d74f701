#include "pal/desktop.h"

#include "windows/shell_execute.h"
// The others need windows.h first.
#include <shellapi.h>
#include <shlobj.h>

#include "base/scope_exit.h"
#include "base/text.h"

namespace murel {
namespace {

// Shell extensions expect a single-threaded apartment.
auto enter_apartment() {
  const HRESULT entered =
      CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  return ScopeExit([entered] {
    if (SUCCEEDED(entered)) {
      CoUninitialize();
    }
  });
}

}  // namespace

OsResult<Handle> shell_execute(const wchar_t* verb, const std::wstring& file,
                               const std::wstring& parameters, int show,
                               const wchar_t* working_folder) {
  const auto apartment = enter_apartment();
  SHELLEXECUTEINFOW request{};
  request.cbSize = sizeof request;
  request.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
  request.lpVerb = verb;
  request.lpFile = file.c_str();
  request.lpParameters = parameters.empty() ? nullptr : parameters.c_str();
  request.lpDirectory = working_folder;
  request.nShow = show;
  MUREL_TRY(checked(ShellExecuteExW(&request)));
  return Handle(request.hProcess);
}

OsResult<> open_with_default_program(const std::string& target) {
  MUREL_TRY(shell_execute(L"open", to_wide(target), L"", SW_SHOWNORMAL));
  return {};
}

OsResult<> reveal_in_file_manager(const Path& path) {
  const auto apartment = enter_apartment();
  ITEMIDLIST* const item = ILCreateFromPathW(Path(path).make_preferred().c_str());
  if (item == nullptr) {
    return fail(OsError{ERROR_FILE_NOT_FOUND});
  }
  const HRESULT shown = SHOpenFolderAndSelectItems(item, 0, nullptr, 0);
  ILFree(item);
  if (FAILED(shown)) {
    return fail(OsError{static_cast<int>(shown)});
  }
  return {};
}

}  // namespace murel
