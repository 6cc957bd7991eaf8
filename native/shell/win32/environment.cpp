#include "shell/win32/environment.hpp"

#include <cstring>

#include "shell/builtin/known_folders.hpp"
#include "shell/win32/com_object.hpp"
#include "shell/win32/missing_runtime_dialog.hpp"
#include "shell/win32/setup_failure.hpp"
#include "support/wide_text.hpp"
#include "support/path_text.hpp"

namespace ulmok::shell::win32 {
namespace {

// A copy the engine frees with CoTaskMemFree, as it does every string it gets.
HRESULT copyForCaller(const std::wstring& text, LPWSTR* out) {
  if (out == nullptr) return E_POINTER;
  const std::size_t bytes = (text.size() + 1) * sizeof(wchar_t);
  *out = static_cast<LPWSTR>(CoTaskMemAlloc(bytes));
  if (*out == nullptr) return E_OUTOFMEMORY;
  std::memcpy(*out, text.c_str(), bytes);
  return S_OK;
}

class EnvironmentOptions final : public ComBase<ICoreWebView2EnvironmentOptions> {
 public:
  explicit EnvironmentOptions(std::wstring arguments) : arguments_(std::move(arguments)) {}

  HRESULT STDMETHODCALLTYPE get_AdditionalBrowserArguments(LPWSTR* value) override {
    return copyForCaller(arguments_, value);
  }
  HRESULT STDMETHODCALLTYPE put_AdditionalBrowserArguments(LPCWSTR value) override {
    arguments_ = value != nullptr ? value : L"";
    return S_OK;
  }
  // Unset, the engine reads null and follows the system's language; an
  // empty text would be a language of its own.
  HRESULT STDMETHODCALLTYPE get_Language(LPWSTR* value) override {
    if (!language_) {
      if (value == nullptr) return E_POINTER;
      *value = nullptr;
      return S_OK;
    }
    return copyForCaller(*language_, value);
  }
  HRESULT STDMETHODCALLTYPE put_Language(LPCWSTR value) override {
    language_ = value != nullptr ? std::optional<std::wstring>(value) : std::nullopt;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_TargetCompatibleBrowserVersion(LPWSTR* value) override {
    return copyForCaller(targetVersion_, value);
  }
  HRESULT STDMETHODCALLTYPE put_TargetCompatibleBrowserVersion(LPCWSTR value) override {
    targetVersion_ = value != nullptr ? value : L"";
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_AllowSingleSignOnUsingOSPrimaryAccount(BOOL* allow) override {
    if (allow == nullptr) return E_POINTER;
    *allow = singleSignOn_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_AllowSingleSignOnUsingOSPrimaryAccount(BOOL allow) override {
    singleSignOn_ = allow;
    return S_OK;
  }

 private:
  std::wstring arguments_;
  std::optional<std::wstring> language_;
  // Older runtimes still work (newer interfaces are asked for one by one);
  // this tells the engine which interface set the backend knows.
  std::wstring targetVersion_ = kTargetCompatibleBrowserVersion;
  BOOL singleSignOn_ = FALSE;
};

// Receives the environment; the engine may hold on to it after the wait.
class EnvironmentCompletion final : public ComBase<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler> {
 public:
  HRESULT STDMETHODCALLTYPE Invoke(HRESULT result, ICoreWebView2Environment* environment) override {
    if (done_) return S_OK;
    done_ = true;
    result_ = result;
    // Asked for by its identifier, as the engine's own loader does, so that
    // an object of an incompatible engine is refused here.
    if (SUCCEEDED(result) && environment != nullptr) {
      result_ = environment->QueryInterface(ICoreWebView2Environment::kIid, environment_.putVoid());
    } else if (SUCCEEDED(result)) {
      result_ = E_POINTER;
    }
    return S_OK;
  }

  bool done() const { return done_; }
  HRESULT result() const { return result_; }
  ComPtr<ICoreWebView2Environment> takeEnvironment() { return std::move(environment_); }

 private:
  bool done_ = false;
  HRESULT result_ = E_PENDING;
  ComPtr<ICoreWebView2Environment> environment_;
};

// WM_QUIT arrived while waiting for the engine.
constexpr HRESULT kMessageLoopEnded = E_ABORT;

// One attempt: the environment, or null with `result` saying why not.
ComPtr<ICoreWebView2Environment> createEnvironment(const RuntimeLocation& runtime, const wchar_t* profile,
                                                   const std::wstring& arguments, HRESULT& result) {
  const auto completion = makeComObject<EnvironmentCompletion>();
  result = startEnvironmentCreation(runtime, profile, newEnvironmentOptions(arguments).get(), completion.get());

  // The engine answers through this thread's message loop (or at once).
  MSG message;
  while (SUCCEEDED(result) && !completion->done()) {
    if (GetMessageW(&message, nullptr, 0, 0) <= 0) {
      result = kMessageLoopEnded;
      return nullptr;
    }
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  if (FAILED(result)) return nullptr;
  result = completion->result();
  return SUCCEEDED(result) ? completion->takeEnvironment() : nullptr;
}

[[noreturn]] void failForMissingRuntime() {
  showMissingRuntimeDialog();
  failSetup("Could not find the WebView2 Runtime.");
}

}  // namespace

std::string browserArguments(const config::WindowDefinition& window) {
  std::string arguments = window.extraBrowserArguments.value_or(kDefaultBrowserArguments);
  arguments += ' ';
  arguments += kAutoplayArgument;
  if (window.proxyAddress) {
    arguments += " --proxy-server=";
    arguments += window.proxyAddress->text();
  }
  return arguments;
}

std::optional<std::wstring> profileFolder(const config::ApplicationSettings& settings,
                                          const config::WindowDefinition& window,
                                          const std::optional<std::string>& localAppData) {
  if (window.browserDataFolder) return widen(*window.browserDataFolder);
  if (!localAppData || localAppData->empty() || settings.identifier.empty()) return std::nullopt;
  return widen(files::append(*localAppData, settings.identifier));
}

EnvironmentRequest environmentRequest(const config::ApplicationSettings& settings, const LoaderOverrides& overrides,
                                      const std::optional<std::string>& localAppData) {
  static const config::WindowDefinition kNoWindow;
  const config::WindowDefinition& window = settings.windows.empty() ? kNoWindow : settings.windows.front();
  EnvironmentRequest request;
  request.profileFolder =
      overrides.userDataFolder ? overrides.userDataFolder : profileFolder(settings, window, localAppData);
  request.arguments = widen(browserArguments(window));
  if (overrides.browserArguments) {
    request.arguments += L' ';
    request.arguments += *overrides.browserArguments;
  }
  return request;
}

ComPtr<ICoreWebView2EnvironmentOptions> newEnvironmentOptions(std::wstring arguments) {
  return ComPtr<ICoreWebView2EnvironmentOptions>::adopt(new EnvironmentOptions(std::move(arguments)));
}

ComPtr<ICoreWebView2Environment> createEnvironmentOrExit(const config::ApplicationSettings& settings,
                                                         const RuntimeSearchSystem& search) {
  const LoaderOverrides overrides = readOverrides(search);
  const EnvironmentRequest request =
      environmentRequest(settings, overrides, paths::knownFolder(paths::KnownFolder::LocalAppData));
  const auto& profile = request.profileFolder;

  // As in the platform's loader, a failed creation is tried once more, with
  // the runtime looked up afresh (an update may have replaced it meanwhile).
  HRESULT result = E_FAIL;
  for (int attempt = 0; attempt < 2; ++attempt) {
    const auto runtime = findRuntime(search, overrides);
    if (!runtime) failForMissingRuntime();
    auto environment = createEnvironment(*runtime, profile ? profile->c_str() : nullptr, request.arguments, result);
    if (environment) return environment;
    if (result == kMessageLoopEnded) break;
  }
  if (meansRuntimeMissing(result)) failForMissingRuntime();
  failSetup(describeResult(result));
}

}  // namespace ulmok::shell::win32
