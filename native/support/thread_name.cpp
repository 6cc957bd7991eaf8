#include "support/thread_name.hpp"

#ifdef _WIN32
#include <windows.h>

// The system's thread description. winpthreads' pthread_setname_np only
// raises the naming exception an attached debugger catches. kernel32 has
// these since Windows 10 version 1607, newer than the oldest Windows the
// program runs on: they are looked up, not imported, and threads go unnamed
// without them.
namespace {
using SetThreadDescriptionFunction = HRESULT WINAPI(HANDLE thread, PCWSTR description);
using GetThreadDescriptionFunction = HRESULT WINAPI(HANDLE thread, PWSTR* description);

template <class Function>
Function* kernel32Function(const char* name) {
  HMODULE kernel32 = GetModuleHandleW(L"kernel32.dll");
  if (kernel32 == nullptr) return nullptr;
  return reinterpret_cast<Function*>(reinterpret_cast<void*>(GetProcAddress(kernel32, name)));
}
}  // namespace
#else
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace ulmok {

#ifdef _WIN32

namespace {
// Static initialisation runs on the process's main thread, before main.
const DWORD kMainThreadId = GetCurrentThreadId();
}  // namespace

bool isMainThread() { return GetCurrentThreadId() == kMainThreadId; }

void nameCurrentThread(const char* name) {
  const int length = MultiByteToWideChar(CP_UTF8, 0, name, -1, nullptr, 0);
  if (length <= 0) return;
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, name, -1, wide.data(), length);
  static const auto describe = kernel32Function<SetThreadDescriptionFunction>("SetThreadDescription");
  if (describe != nullptr) describe(GetCurrentThread(), wide.c_str());
}

std::string currentThreadName() {
  static const auto described = kernel32Function<GetThreadDescriptionFunction>("GetThreadDescription");
  wchar_t* description = nullptr;
  if (described == nullptr || FAILED(described(GetCurrentThread(), &description)) || description == nullptr) return {};
  std::string name;
  const int length = WideCharToMultiByte(CP_UTF8, 0, description, -1, nullptr, 0, nullptr, nullptr);
  if (length > 1) {
    name.resize(static_cast<std::size_t>(length));
    WideCharToMultiByte(CP_UTF8, 0, description, -1, name.data(), length, nullptr, nullptr);
    name.pop_back();  // the terminator
  }
  LocalFree(description);
  return name;
}

#else

bool isMainThread() { return static_cast<pid_t>(syscall(SYS_gettid)) == getpid(); }

void nameCurrentThread(const char* name) { pthread_setname_np(pthread_self(), name); }

std::string currentThreadName() {
  char name[64] = {};
  if (pthread_getname_np(pthread_self(), name, sizeof name) != 0) return {};
  return name;
}

#endif

}  // namespace ulmok
