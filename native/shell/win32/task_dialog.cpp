#include "shell/win32/task_dialog.hpp"

namespace ulmok::shell::win32 {

TaskDialogIndirectFunction taskDialogIndirect() {
  HMODULE controls = LoadLibraryW(L"comctl32.dll");
  if (controls == nullptr) return nullptr;
  return reinterpret_cast<TaskDialogIndirectFunction>(
      reinterpret_cast<void*>(GetProcAddress(controls, "TaskDialogIndirect")));
}

bool askReload(HWND owner, const std::wstring& title, const std::wstring& instruction, const std::wstring& detail,
               const std::wstring& other) {
  constexpr int kReload = 100;
  constexpr int kOther = 101;
  if (auto show = taskDialogIndirect()) {
    const TASKDIALOG_BUTTON buttons[] = {{kOther, other.c_str()}, {kReload, L"Reload"}};
    TASKDIALOGCONFIG config{};
    config.cbSize = sizeof config;
    config.hwndParent = owner;
    config.dwFlags = TDF_ALLOW_DIALOG_CANCELLATION | TDF_POSITION_RELATIVE_TO_WINDOW;
    config.pszWindowTitle = title.c_str();
    config.pszMainIcon = TD_WARNING_ICON;
    config.pszMainInstruction = instruction.c_str();
    config.pszContent = detail.c_str();
    config.cButtons = 2;
    config.pButtons = buttons;
    config.nDefaultButton = kReload;
    int chosen = 0;
    if (SUCCEEDED(show(&config, &chosen, nullptr, nullptr))) return chosen == kReload;
  }
  const std::wstring text = instruction + L"\n\n" + detail + L"\n\nRetry reloads the page; Cancel: " + other + L".";
  return MessageBoxW(owner, text.c_str(), title.c_str(), MB_RETRYCANCEL | MB_ICONWARNING) == IDRETRY;
}

}  // namespace ulmok::shell::win32
