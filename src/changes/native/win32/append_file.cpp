#include "changes/native/win32/append_file.h"

#include "base/win32/wide.h"
#include "changes/native/win32/handles.h"

#include <algorithm>

namespace kv::changes::native::win32 {

namespace {

class WindowsAppendFile : public AppendFile {
public:
    explicit WindowsAppendFile(FileHandle file) : m_file(std::move(file)) {}

    // Every append goes to the current end, so a truncate in between is respected.
    Status append(std::string_view bytes) override {
        LARGE_INTEGER end{};
        if (!SetFilePointerEx(m_file.get(), end, nullptr, FILE_END)) return last_error();
        while (!bytes.empty()) {
            DWORD chunk = DWORD(std::min<size_t>(bytes.size(), 1u << 30)), written = 0;
            if (!WriteFile(m_file.get(), bytes.data(), chunk, &written, nullptr)) return last_error();
            bytes.remove_prefix(written);
        }
        return Status::success();
    }
    Status flush() override { return FlushFileBuffers(m_file.get()) ? Status::success() : last_error(); }
    uint64_t size() override {
        LARGE_INTEGER size{};
        return GetFileSizeEx(m_file.get(), &size) ? uint64_t(size.QuadPart) : 0;
    }
    Status truncate(uint64_t size) override {
        LARGE_INTEGER position;
        position.QuadPart = LONGLONG(size);
        if (!SetFilePointerEx(m_file.get(), position, nullptr, FILE_BEGIN) || !SetEndOfFile(m_file.get())) return last_error();
        return Status::success();
    }

private:
    FileHandle m_file;
};

}  // namespace

std::unique_ptr<AppendFile> open_append_file(std::u16string_view path, Status& status) {
    FileHandle file(CreateFileW(kv::win32::wide(path).c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid()) {
        status = last_error();
        return nullptr;
    }
    status = Status::success();
    return std::make_unique<WindowsAppendFile>(std::move(file));
}

}  // namespace kv::changes::native::win32
