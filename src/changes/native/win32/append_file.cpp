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

    // No other writer can open the file while we hold it, so its end is ours to keep: the file
    // pointer stays there and an append is one plain write. (A write at an explicit offset
    // would do too on Windows, but under Wine it takes a slower path than a plain one.)
    Status append(std::string_view bytes) override {
        if (Status s = go_to_end(); !s.ok()) return s;
        while (!bytes.empty()) {
            DWORD chunk = DWORD(std::min<size_t>(bytes.size(), 1u << 30)), written = 0;
            if (!WriteFile(m_file.get(), bytes.data(), chunk, &written, nullptr)) {
                m_size.reset();  // whatever reached the file, the next append looks again
                return last_error();
            }
            bytes.remove_prefix(written);
            *m_size += written;
        }
        return Status::success();
    }
    Status flush() override { return FlushFileBuffers(m_file.get()) ? Status::success() : last_error(); }
    uint64_t size() override { return go_to_end().ok() ? *m_size : 0; }
    Status truncate(uint64_t size) override {
        m_size.reset();
        LARGE_INTEGER position;
        position.QuadPart = LONGLONG(size);
        if (!SetFilePointerEx(m_file.get(), position, nullptr, FILE_BEGIN) || !SetEndOfFile(m_file.get())) return last_error();
        m_size = size;  // the pointer stands at the new end
        return Status::success();
    }

private:
    Status go_to_end() {
        if (m_size) return Status::success();
        LARGE_INTEGER zero{}, end{};
        if (!SetFilePointerEx(m_file.get(), zero, &end, FILE_END)) return last_error();
        m_size = uint64_t(end.QuadPart);
        return Status::success();
    }

    FileHandle m_file;
    std::optional<uint64_t> m_size;  // the end, where the file pointer stands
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
