/*
 * Carries out the archive operations through a QorClient created on first use, turning each of its
 * outcomes into an ArchiveOutcome. Extract first creates the destination folder and stops with the
 * system's message when it cannot. The client is created under a lock because worker threads and
 * the interpreter's thread can both ask for it. default_archive_work_folder derives the work
 * folder from the user's shell folders.
 */
#include "media/win32/qor_archive_operations.h"

#include "archive/win32/qor_abi.h"
#include "archive/win32/qor_client.h"
#include "base/text.h"
#include "base/win32/wide.h"

#include <windows.h>
#include <shlobj.h>

namespace kv::media::win32 {

namespace {

using archive::qor::Outcome;
using kv::win32::narrow16;
using kv::win32::system_message;
using kv::win32::wide;

ArchiveOutcome outcome_of(const Outcome& outcome) { return {outcome.ok, outcome.error}; }

// Creates a folder with its parents (a relative path is taken from the current folder); the
// system's message when it cannot.
ArchiveOutcome create_folder(const std::u16string& folder) {
    // Leaves room for extended-length paths. When the buffer is too small, GetFullPathNameW
    // returns the size it needs, which is at least the buffer size, so that case fails too.
    std::wstring path(32768, L'\0');
    DWORD length = GetFullPathNameW(wide(folder).c_str(), DWORD(path.size()), path.data(), nullptr);
    if (length == 0 || length >= path.size())
        return {false, u"cannot create the folder '" + folder + u"': " + system_message(GetLastError())};
    path.resize(length);
    while (path.size() > 3 && (path.back() == L'\\' || path.back() == L'/')) path.pop_back();
    int error = SHCreateDirectoryExW(nullptr, path.c_str(), nullptr);
    // Both "created" and "already there" pass only once the path is confirmed to be a folder.
    if (error == ERROR_SUCCESS || error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS) {
        DWORD attributes = GetFileAttributesW(path.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) return {true, {}};
        error = ERROR_ALREADY_EXISTS;  // a file of that name is in the way
    }
    return {false, u"cannot create the folder '" + folder + u"': " + system_message(DWORD(error))};
}

// Update, and any value outside the enumeration, reaches the update number after the switch.
int32_t mode_number(CompressMode mode) {
    switch (mode) {
    case CompressMode::NewArchive: return archive::qor::k_mode_new;
    case CompressMode::AddOnly: return archive::qor::k_mode_add_only;
    case CompressMode::Update: break;
    }
    return archive::qor::k_mode_update;
}

std::u16string special_folder(int id) {
    wchar_t buffer[MAX_PATH];
    // CSIDL_FLAG_CREATE has the shell create the folder when it is missing. Any failure gives an
    // empty string, which the caller takes as no folder.
    if (FAILED(SHGetFolderPathW(nullptr, id | CSIDL_FLAG_CREATE, nullptr, SHGFP_TYPE_CURRENT, buffer))) return {};
    return narrow16(buffer);
}

}  // namespace

std::u16string default_archive_work_folder() {
    std::u16string base = special_folder(CSIDL_LOCAL_APPDATA);
    if (base.empty()) base = special_folder(CSIDL_APPDATA);
    if (base.empty()) return {};
    // A backslash is added only when one is missing.
    if (base.back() != u'\\') base += u'\\';
    return base + u"Korvane\\Archive\\";
}

QorArchiveOperations::QorArchiveOperations(std::u16string library_folder, std::u16string work_folder)
    : m_library_folder(std::move(library_folder)), m_work_folder(std::move(work_folder)) {}

QorArchiveOperations::~QorArchiveOperations() = default;

// Loaded on first use, so that a setup without archive statements never needs the library;
// a library that cannot be loaded fails the statement with the loader's message.
archive::qor::QorClient& QorArchiveOperations::client() {
    // Guards only the creation. The returned reference is used outside the lock, and once the
    // client is set it is never replaced.
    std::lock_guard guard(m_load_lock);
    if (!m_client) {
        auto client = std::make_unique<archive::qor::QorClient>(m_library_folder);
        if (!m_work_folder.empty()) {
            create_folder(m_work_folder);
            client->set_work_folder(m_work_folder);
        }
        // Stored only after set-up is complete, so if creating the client throws, m_client stays
        // empty and the next statement tries again.
        m_client = std::move(client);
    }
    return *m_client;
}

ArchiveOutcome QorArchiveOperations::extract(const ExtractRequest& request, const ArchiveProgress& progress) {
    // The folder comes first, so a destination that cannot be created fails without loading the
    // library.
    if (ArchiveOutcome created = create_folder(request.destination); !created.ok) return created;
    return outcome_of(client().extract(request.archive, request.password, request.destination, progress, std::nullopt,
                                       request.overwrite, request.keep_folders));
}

ArchiveOutcome QorArchiveOperations::compress(const CompressRequest& request, const ArchiveProgress& progress) {
    // A level with no library value is sent as 0.
    int32_t value = archive::qor::compression_value_for_level(request.level).value_or(0);
    return outcome_of(client().compress(request.archive, request.password, request.base_folder, progress, request.files,
                                        request.excluded, mode_number(request.mode), value));
}

ArchiveOutcome QorArchiveOperations::remove(const DeleteRequest& request, const ArchiveProgress& progress) {
    return outcome_of(client().remove(request.archive, request.password, progress, request.entries));
}

ArchiveOutcome QorArchiveOperations::test(const std::u16string& archive, const std::u16string& password,
                                          const ArchiveProgress& progress) {
    return outcome_of(client().test(archive, password, progress));
}

ArchiveOutcome QorArchiveOperations::list(const std::u16string& archive, const std::u16string& password,
                                          std::vector<std::u16string>& names) {
    return outcome_of(client().list(archive, password, names));
}

}  // namespace kv::media::win32
