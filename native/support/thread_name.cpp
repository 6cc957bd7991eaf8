#include "support/thread_name.hpp"

#ifdef _WIN32
#include <windows.h>

// The system's thread description. winpthreads' pthread_setname_np only
// raises the naming exception an attached debugger catches, and MinGW's
// headers do not declare these (kernel32 exports them).
extern "C" {
WINBASEAPI HRESULT WINAPI SetThreadDescription(HANDLE thread, PCWSTR description);
WINBASEAPI HRESULT WINAPI GetThreadDescription(HANDLE thread, PWSTR* description);
}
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
  SetThreadDescription(GetCurrentThread(), wide.c_str());
}

std::string currentThreadName() {
  wchar_t* description = nullptr;
  if (FAILED(GetThreadDescription(GetCurrentThread(), &description)) || description == nullptr) return {};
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
