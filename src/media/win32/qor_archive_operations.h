// The archive statements' operations over qor.lib, loaded from the engine's folder on first
// use; the library's work folder is set once, when it is loaded.
#pragma once

#include "media/archive_operations.h"

#include <memory>
#include <mutex>
#include <string>

namespace kv::archive::qor {
class QorClient;
}

namespace kv::media::win32 {

class QorArchiveOperations : public ArchiveOperations {
public:
    // `library_folder` holds qor.lib; `work_folder` is handed to the library (created first).
    QorArchiveOperations(std::u16string library_folder, std::u16string work_folder);
    ~QorArchiveOperations() override;

    ArchiveOutcome extract(const ExtractRequest& request, const ArchiveProgress& progress) override;
    ArchiveOutcome compress(const CompressRequest& request, const ArchiveProgress& progress) override;
    ArchiveOutcome remove(const DeleteRequest& request, const ArchiveProgress& progress) override;
    ArchiveOutcome test(const std::u16string& archive, const std::u16string& password,
                        const ArchiveProgress& progress) override;
    ArchiveOutcome list(const std::u16string& archive, const std::u16string& password,
                        std::vector<std::u16string>& names) override;

private:
    archive::qor::QorClient& client();

    std::u16string m_library_folder;
    std::u16string m_work_folder;
    std::mutex m_load_lock;
    std::unique_ptr<archive::qor::QorClient> m_client;
};

// The library's work folder: "Korvane\Archive\" under the user's local application-data
// folder (the roaming one when there is none), with a trailing backslash.
std::u16string default_archive_work_folder();

}  // namespace kv::media::win32
