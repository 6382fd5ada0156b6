// What the archive statements ask of the archive library: one call per statement, with the
// statement's parameters already read. The engine answers through qor.lib; tests record calls.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace kv::media {

// Success, or the error text: "#" and the library's error number, or the wrapper's own message.
struct ArchiveOutcome {
    bool ok = false;
    std::u16string error;
};

// The current file and the percentage done (1 to 100); answers false when the work must stop.
using ArchiveProgress = std::function<bool(const std::u16string& file, int percent)>;

// What "Compress 7Zip Archive" does with an archive that exists already.
enum class CompressMode {
    Update,      // add; entries of the same names are replaced
    NewArchive,  // write a new archive in place of the old one
    AddOnly,     // add only files whose names the archive does not hold yet
};

struct ExtractRequest {
    std::u16string archive;
    std::u16string destination;  // created (with its parents) before anything else
    std::u16string password;
    bool overwrite = false;      // replace existing files; otherwise they are kept
    bool keep_folders = true;    // false: every selected file lands directly in the destination
};

struct CompressRequest {
    std::u16string archive;
    std::u16string password;
    std::vector<std::u16string> files;     // paths, a "*" or "?" in the last part selects children
    std::vector<std::u16string> excluded;  // wildcard patterns
    int level = 0;                         // the statement's level, 0 (store) to 6
    std::u16string base_folder;            // files below it keep their relative path
    CompressMode mode = CompressMode::Update;
};

struct DeleteRequest {
    std::u16string archive;
    std::u16string password;
    std::vector<std::u16string> entries;  // names or wildcards
};

class ArchiveOperations {
public:
    virtual ~ArchiveOperations() = default;

    // Called on a worker thread (one at a time; an abandoned one may still run).
    virtual ArchiveOutcome extract(const ExtractRequest& request, const ArchiveProgress& progress) = 0;
    virtual ArchiveOutcome compress(const CompressRequest& request, const ArchiveProgress& progress) = 0;
    virtual ArchiveOutcome remove(const DeleteRequest& request, const ArchiveProgress& progress) = 0;
    virtual ArchiveOutcome test(const std::u16string& archive, const std::u16string& password,
                                const ArchiveProgress& progress) = 0;
    // Called on the interpreter's thread: the entry names in archive order.
    virtual ArchiveOutcome list(const std::u16string& archive, const std::u16string& password,
                                std::vector<std::u16string>& names) = 0;
};

}  // namespace kv::media
