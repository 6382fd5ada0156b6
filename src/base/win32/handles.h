// Owners of Windows handles: each closes its handle however the call that opened it ends.
#pragma once

#include <windows.h>
#include <objbase.h>

#include <utility>

namespace kv::win32 {

// Owns one handle that CloseHandle closes. Both INVALID_HANDLE_VALUE and null count as empty,
// because some Win32 calls report failure with one value and some with the other. Declaring the
// move constructor removes the implicit copies, so only one owner can ever close a handle.
class FileHandle {
public:
    explicit FileHandle(HANDLE handle = INVALID_HANDLE_VALUE) : m_handle(handle) {}
    ~FileHandle() { reset(); }
    // The moved-from owner is left holding INVALID_HANDLE_VALUE, so its destructor closes nothing.
    FileHandle(FileHandle&& other) noexcept : m_handle(std::exchange(other.m_handle, INVALID_HANDLE_VALUE)) {}
    FileHandle& operator=(FileHandle&& other) noexcept {
        if (this != &other) reset(std::exchange(other.m_handle, INVALID_HANDLE_VALUE));
        return *this;
    }
    bool valid() const { return m_handle != INVALID_HANDLE_VALUE && m_handle != nullptr; }
    HANDLE get() const { return m_handle; }
    // Closes the handle it holds before taking the new one. Calling it with no argument just
    // empties the owner.
    void reset(HANDLE handle = INVALID_HANDLE_VALUE) {
        if (valid()) CloseHandle(m_handle);
        m_handle = handle;
    }

private:
    HANDLE m_handle;
};

// Holds a search handle that FindClose ends. Only INVALID_HANDLE_VALUE counts as empty here.
// Copying is deleted and no move is declared, so the handle stays where it was opened.
class FindHandle {
public:
    explicit FindHandle(HANDLE handle) : m_handle(handle) {}
    ~FindHandle() {
        if (valid()) FindClose(m_handle);
    }
    FindHandle(const FindHandle&) = delete;
    FindHandle& operator=(const FindHandle&) = delete;
    bool valid() const { return m_handle != INVALID_HANDLE_VALUE; }
    HANDLE get() const { return m_handle; }

private:
    HANDLE m_handle;
};

class RegistryKeyHandle {
public:
    RegistryKeyHandle() = default;
    explicit RegistryKeyHandle(HKEY key) : m_key(key) {}
    ~RegistryKeyHandle() { reset(); }
    RegistryKeyHandle(RegistryKeyHandle&& other) noexcept : m_key(std::exchange(other.m_key, nullptr)) {}
    RegistryKeyHandle& operator=(RegistryKeyHandle&& other) noexcept {
        if (this != &other) reset(std::exchange(other.m_key, nullptr));
        return *this;
    }
    HKEY get() const { return m_key; }
    // Closes any key still held before handing out the slot, so an opening call that writes
    // through this pointer never loses a key that was already open.
    HKEY* out() {
        reset();
        return &m_key;
    }
    void reset(HKEY key = nullptr) {
        if (m_key) RegCloseKey(m_key);
        m_key = key;
    }

private:
    HKEY m_key = nullptr;
};

// Memory the system handed out with LocalAlloc (security descriptors, access lists).
class LocalMemory {
public:
    LocalMemory() = default;
    ~LocalMemory() { reset(); }
    LocalMemory(const LocalMemory&) = delete;
    LocalMemory& operator=(const LocalMemory&) = delete;
    void* get() const { return m_memory; }
    // Frees any earlier block and returns the slot typed as T**, for calls that hand back
    // LocalAlloc memory through such a parameter.
    template <typename T> T** out() {
        reset();
        return reinterpret_cast<T**>(&m_memory);
    }
    void reset() {
        if (m_memory) LocalFree(m_memory);
        m_memory = nullptr;
    }

private:
    void* m_memory = nullptr;
};

// COM for the calling thread, for as long as one call needs it. A thread that already chose
// another apartment model keeps it.
class ComScope {
public:
    // Both S_OK and S_FALSE (COM already set up in the same model on this thread) count as
    // success, and each needs a matching CoUninitialize. RPC_E_CHANGED_MODE is a failure, so the
    // destructor leaves the thread's own COM alone.
    ComScope() : m_result(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)) {}
    ~ComScope() {
        if (SUCCEEDED(m_result)) CoUninitialize();
    }
    ComScope(const ComScope&) = delete;
    ComScope& operator=(const ComScope&) = delete;

private:
    HRESULT m_result;
};

// One reference to a COM object.
template <typename T>
class ComPtr {
public:
    ComPtr() = default;
    ~ComPtr() { reset(); }
    ComPtr(const ComPtr&) = delete;
    ComPtr& operator=(const ComPtr&) = delete;
    T* operator->() const { return m_object; }
    T* get() const { return m_object; }
    T** out() {
        reset();
        return &m_object;
    }
    // Gives the same slot as void**, for calls such as CoCreateInstance and QueryInterface. Like
    // out(), it first releases any object already held.
    void** out_void() { return reinterpret_cast<void**>(out()); }
    void reset() {
        if (m_object) m_object->Release();
        m_object = nullptr;
    }

private:
    T* m_object = nullptr;
};

}  // namespace kv::win32
