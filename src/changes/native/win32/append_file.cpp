#include "changes/native/win32/append_file.h"

#include "base/win32/wide.h"
#include "changes/native/win32/handles.h"

#include <algorithm>
#include <optional>

namespace kv::changes::native::win32 {

namespace {

class WindowsAppendFile : public AppendFile {
public:
    explicit WindowsAppendFile(FileHandle file) : m_file(std::move(file)) {}

    // No other writer can open the file while we hold it, so its end is ours to keep: one
    // write per append, with no questions to the system about the size or the position.
    Status append(std::string_view bytes) override {
        if (Status s = know_size(); !s.ok()) return s;
        while (!bytes.empty()) {
            OVERLAPPED at{};
            at.Offset = DWORD(*m_size);
            at.OffsetHigh = DWORD(*m_size >> 32);
            DWORD chunk = DWORD(std::min<size_t>(bytes.size(), 1u << 30)), written = 0;
            if (!WriteFile(m_file.get(), bytes.data(), chunk, &written, &at)) {
                m_size.reset();  // whatever reached the file, the next append asks again
                return last_error();
            }
            bytes.remove_prefix(written);
            *m_size += written;
        }
        return Status::success();
    }
    Status flush() override { return FlushFileBuffers(m_file.get()) ? Status::success() : last_error(); }
    uint64_t size() override { return know_size().ok() ? *m_size : 0; }
    Status truncate(uint64_t size) override {
        m_size.reset();
        LARGE_INTEGER position;
        position.QuadPart = LONGLONG(size);
        if (!SetFilePointerEx(m_file.get(), position, nullptr, FILE_BEGIN) || !SetEndOfFile(m_file.get())) return last_error();
        m_size = size;
        return Status::success();
    }

private:
    Status know_size() {
        if (m_size) return Status::success();
        LARGE_INTEGER size{};
        if (!GetFileSizeEx(m_file.get(), &size)) return last_error();
        m_size = uint64_t(size.QuadPart);
        return Status::success();
    }

    FileHandle m_file;
    std::optional<uint64_t> m_size;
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
