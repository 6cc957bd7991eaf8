// The probe runtime (see probe_runtime.hpp), built as
// EBWebView\x64\EmbeddedBrowserWebView.dll below a folder of its own.
#include "tests/win32/probe_runtime.hpp"

#include <cwchar>

#include "shell/win32/com_object.hpp"
#include "shell/win32/webview_abi.hpp"

using namespace ulmok::shell::win32;

namespace {

ProbeSettings gSettings;
ProbeRecord gRecord;

class ProbeEnvironment final : public ComBase<ICoreWebView2Environment> {
 public:
  HRESULT STDMETHODCALLTYPE
  CreateCoreWebView2Controller(HWND, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE CreateWebResourceResponse(IStream*, int, LPCWSTR, LPCWSTR,
                                                      ICoreWebView2WebResourceResponse**) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE get_BrowserVersionString(LPWSTR*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE add_NewBrowserVersionAvailable(ICoreWebView2NewBrowserVersionAvailableEventHandler*,
                                                           EventRegistrationToken*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE remove_NewBrowserVersionAvailable(EventRegistrationToken) override { return E_NOTIMPL; }
};

ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* gPending = nullptr;

void answer(ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) {
  if (gRecord.calls <= gSettings.failuresBeforeSuccess) {
    handler->Invoke(gSettings.failure, nullptr);
    return;
  }
  auto* environment = new ProbeEnvironment();
  handler->Invoke(S_OK, environment);
  environment->Release();
}

void CALLBACK answerPending(HWND, UINT, UINT_PTR timer, DWORD) {
  KillTimer(nullptr, timer);
  auto* handler = gPending;
  gPending = nullptr;
  answer(handler);
  handler->Release();
}

}  // namespace

extern "C" __declspec(dllexport) ProbeSettings* probeSettings() { return &gSettings; }
extern "C" __declspec(dllexport) ProbeRecord* probeRecord() { return &gRecord; }

extern "C" __declspec(dllexport) HRESULT STDMETHODCALLTYPE
    CreateWebViewEnvironmentWithOptionsInternal(bool checkRunningInstance, RuntimeKind kind, LPCWSTR userDataFolder,
                                                IUnknown* environmentOptions,
                                                ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) {
  ++gRecord.calls;
  gRecord.checkRunningInstance = checkRunningInstance;
  gRecord.kind = static_cast<int>(kind);
  gRecord.hadUserDataFolder = userDataFolder != nullptr;
  std::wcsncpy(gRecord.userDataFolder, userDataFolder != nullptr ? userDataFolder : L"", 511);
  gRecord.arguments[0] = L'\0';
  ICoreWebView2EnvironmentOptions* options = nullptr;
  if (environmentOptions != nullptr &&
      SUCCEEDED(environmentOptions->QueryInterface(ICoreWebView2EnvironmentOptions::kIid,
                                                   reinterpret_cast<void**>(&options)))) {
    LPWSTR arguments = nullptr;
    if (SUCCEEDED(options->get_AdditionalBrowserArguments(&arguments)) && arguments != nullptr) {
      std::wcsncpy(gRecord.arguments, arguments, 511);
      CoTaskMemFree(arguments);
    }
    options->Release();
  }
  if (handler == nullptr) return E_POINTER;
  if (!gSettings.answerLater) {
    answer(handler);
    return S_OK;
  }
  handler->AddRef();
  gPending = handler;
  SetTimer(nullptr, 0, 0, &answerPending);
  return S_OK;
}
