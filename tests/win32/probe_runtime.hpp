// A stand-in for the runtime's client library that only records how the
// loader calls its creation entry and answers with an environment that does
// nothing else. The tests reach its state through two exports.
#pragma once

#include <windows.h>

struct ProbeSettings {
  int failuresBeforeSuccess = 0;  // answer the first calls with `failure`
  HRESULT failure = E_FAIL;
  bool answerLater = false;  // through the caller's message loop
};

struct ProbeRecord {
  int calls = 0;
  bool checkRunningInstance = false;
  int kind = -1;
  bool hadUserDataFolder = false;
  wchar_t userDataFolder[512] = {};
  wchar_t arguments[512] = {};
};

using ProbeSettingsFunction = ProbeSettings* (*)();
using ProbeRecordFunction = ProbeRecord* (*)();
