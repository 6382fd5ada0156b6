// The native machine's Windows outcomes, and the handle owners it uses.
#pragma once

#include "base/win32/handles.h"
#include "changes/native/native_system.h"

#include <windows.h>

namespace kv::changes::native::win32 {

// The outcome of the Windows call that just failed.
inline Status last_error() {
    DWORD code = GetLastError();
    return Status::error(code ? code : ERROR_GEN_FAILURE);
}
inline Status status_of(LSTATUS code) { return code == ERROR_SUCCESS ? Status::success() : Status::error(DWORD(code)); }

using kv::win32::ComPtr;
using kv::win32::ComScope;
using kv::win32::FileHandle;
using kv::win32::FindHandle;
using kv::win32::LocalMemory;
using kv::win32::RegistryKeyHandle;

}  // namespace kv::changes::native::win32
