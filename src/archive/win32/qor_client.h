// The engine's side of qor.lib: loads the library and wraps its exports in the operations the
// archive statements and media extraction use. Callbacks read engine-wide (per-thread) slots,
// as the library's callbacks carry no context.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kv::archive::qor {

// Success, or the error text: "#" and the library's error number, or the wrapper's own message.
struct Outcome {
    bool ok = false;
    std::u16string error;
};

// Current file and percentage (1 to 100); answers false when the work must stop.
using ProgressReport = std::function<bool(const std::u16string& file, int percent)>;

// Compression value for a "Compress 7Zip Archive" level 0 to 6; nullopt outside that range
// (the caller keeps the previous value).
std::optional<int32_t> compression_value_for_level(int level);

// Duplicates removed (letter case aside, the last occurrence kept) and "*.*" written "*".
std::vector<std::u16string> clean_file_list(const std::vector<std::u16string>& list);

class QorClient {
public:
    // Loads "qor.lib" from `folder`; kv::ScriptError with the system's message when it cannot.
    explicit QorClient(const std::u16string& folder);
    ~QorClient();
    QorClient(const QorClient&) = delete;
    QorClient& operator=(const QorClient&) = delete;

    void set_work_folder(const std::u16string& folder);

    // With no file list the archive is listed first and all its entries are passed.
    Outcome extract(const std::u16string& archive, const std::u16string& password, const std::u16string& destination,
                    const ProgressReport& progress, const std::optional<std::vector<std::u16string>>& files,
                    bool overwrite, bool keep_folders);
    Outcome compress(const std::u16string& archive, const std::u16string& password, const std::u16string& base_folder,
                     const ProgressReport& progress, const std::vector<std::u16string>& files,
                     const std::vector<std::u16string>& excluded, int32_t mode, int32_t compression_value);
    Outcome remove(const std::u16string& archive, const std::u16string& password, const ProgressReport& progress,
                   const std::vector<std::u16string>& entries);
    Outcome test(const std::u16string& archive, const std::u16string& password, const ProgressReport& progress);
    Outcome list(const std::u16string& archive, const std::u16string& password, std::vector<std::u16string>& names);

private:
    struct Exports;
    std::unique_ptr<Exports> m_exports;
};

}  // namespace kv::archive::qor
