/*
 * Loads qor.lib once, binds its exports into a private table, and turns each archive operation
 * into one call of the matching export. Strings pass as wchar_t pointers and file lists as
 * TargetFileList arrays. The library's callbacks take no context, so each operation first fills
 * thread-local slots for the password, the progress reporter and the overwrite choice through a
 * Slots guard, which clears them when the call returns. A failed call becomes an Outcome holding
 * "#" and the library's last error number. extract lists the archive first when it gets no file
 * list, and compress tries a second time after one particular error number.
 */
#include "archive/win32/qor_client.h"

#include <windows.h>

#include "archive/win32/qor_abi.h"
#include "base/errors.h"
#include "base/paths.h"
#include "base/text.h"
#include "base/win32/wide.h"

namespace kv::archive::qor {
namespace {

// compress compares GetLastArchiveError against this after a failed CreateArchive to decide
// whether to make one more attempt.
constexpr int32_t k_out_of_memory = 1018;

// The slots the callbacks read; each worker thread has its own.
thread_local std::optional<std::u16string> t_password;
// Read by overwrite_callback: true answers replace, false keeps the existing file.
thread_local bool t_overwrite = false;
// Points at the caller's ProgressReport only while a Slots object is alive; null means nothing is
// reported and the work goes on.
thread_local const ProgressReport* t_progress = nullptr;

// Reinterprets the char16_t data as wchar_t, which holds because wchar_t is 16 bits on Windows;
// the pointer is valid only while `s` is unchanged and alive.
const wchar_t* wide(const std::u16string& s) { return reinterpret_cast<const wchar_t*>(s.c_str()); }

std::string system_message(DWORD code) { return to_utf8(kv::win32::system_message(code)); }

// Hands the stored password over once; a password that does not fit is refused, not cut.
int32_t WINAPI password_callback(wchar_t* buffer, int32_t capacity) {
    // Answers 0 when no password was stored or it was already handed over; the library then goes
    // on as if there were no password.
    if (!t_password) return 0;
    // Moving the string out and resetting the slot makes every later request within the same call
    // answer 0.
    std::u16string password = std::move(*t_password);
    t_password.reset();
    // Capacity 512 accepts at most 511 characters, because a terminating zero must fit; 512
    // characters answer -1, which the library turns into a password-too-long failure.
    if (!buffer || capacity <= 0 || password.size() >= size_t(capacity)) return -1;
    std::copy(password.begin(), password.end(), buffer);
    buffer[password.size()] = L'\0';
    return 1;
}

int32_t WINAPI progress_callback(const wchar_t* file, uint64_t done, uint64_t total) {
    if (!t_progress || !*t_progress) return 1;
    // The +1 keeps the value between 1 and 100 while work runs: done 0 of 200 gives 1, done 199 of
    // 200 gives 100, and a total of 0 gives 100.
    uint64_t percent = total == 0 ? 100 : std::min<uint64_t>(100, done * 100 / total + 1);
    std::u16string name = file ? std::u16string(reinterpret_cast<const char16_t*>(file)) : std::u16string();
    // A false answer from the report becomes 0, which makes the library stop its work.
    return (*t_progress)(name, int(percent)) ? 1 : 0;
}

int32_t WINAPI question_callback(int32_t, const wchar_t*) { return 1; }

int32_t WINAPI overwrite_callback(const wchar_t*, uint64_t, uint64_t, const wchar_t*, uint64_t, uint64_t, int32_t,
                                  int32_t, int32_t, int32_t) {
    // The arguments are not looked at; the choice is made once per operation through the slot.
    return t_overwrite ? k_overwrite_replace : k_overwrite_keep;
}

// Keeps the strings of a target file list alive for one call.
struct FileList {
    // list points into pointers and pointers into strings, so neither vector may change while the
    // library reads list, and a copy of a FileList would still point at the original's storage.
    std::vector<std::u16string> strings;
    std::vector<const wchar_t*> pointers;
    TargetFileList list{nullptr, 0};
    explicit FileList(std::vector<std::u16string> items) : strings(std::move(items)) {
        for (auto& s : strings) pointers.push_back(wide(s));
        // With no items, data() may be null and count is 0; the library's list_of treats either as
        // an empty list.
        list = TargetFileList{pointers.data(), int32_t(pointers.size())};
    }
};

// Sets the callback slots for one library call and clears them afterwards.
struct Slots {
    // An empty password fills no slot, so password_callback answers 0 instead of handing over an
    // empty string.
    Slots(const std::u16string& password, const ProgressReport* progress, bool overwrite) {
        t_password = password.empty() ? std::nullopt : std::optional<std::u16string>(password);
        t_progress = progress;
        t_overwrite = overwrite;
    }
    // Clearing in the destructor also covers early returns, so t_progress never outlives the
    // ProgressReport it points at.
    ~Slots() {
        t_password.reset();
        t_progress = nullptr;
        t_overwrite = false;
    }
};

// Passing (SIZE_T)-1 for both sizes asks Windows to remove as many pages as it can from the
// process's working set.
void trim_working_set() { SetProcessWorkingSetSize(GetCurrentProcess(), SIZE_T(-1), SIZE_T(-1)); }

}  // namespace

// The constructor fills every pointer here or throws, so the methods call them without checking
// for null.
struct QorClient::Exports {
    HMODULE module = nullptr;
    Set7zipDllDirectoryFn set_directory = nullptr;
    ExtractArchiveFn extract = nullptr;
    CreateArchiveFn create = nullptr;
    DeleteFromArchiveFn remove = nullptr;
    TestArchiveFn test = nullptr;
    OpenListArchiveFn open_list = nullptr;
    CloseListArchiveFn close_list = nullptr;
    GetLastArchiveErrorFn last_error = nullptr;

    // result must be called right after the export that failed, since the error number is the
    // library's per-thread state; a last error of 7, for example, gives the text "#7".
    Outcome result(BOOL ok) const {
        if (ok) return {true, {}};
        return {false, u"#" + from_utf8(std::to_string(last_error()))};
    }
};

// Levels 0 to 6 index k_compression_values directly: level 2 gives 4, and level 7 gives nullopt.
std::optional<int32_t> compression_value_for_level(int level) {
    if (level < 0 || level > 6) return std::nullopt;
    return k_compression_values[level];
}

// An item survives only when no later item equals it ignoring case, and survivors keep their
// order: ["A.txt", "b", "a.TXT"] gives ["b", "a.TXT"].
std::vector<std::u16string> clean_file_list(const std::vector<std::u16string>& list) {
    std::vector<std::u16string> result;
    for (size_t i = 0; i < list.size(); ++i) {
        bool later = false;
        for (size_t j = i + 1; j < list.size() && !later; ++j) later = equals_ignore_case(list[i], list[j]);
        if (!later) result.push_back(replace_all(list[i], u"*.*", u"*"));
    }
    return result;
}

QorClient::QorClient(const std::u16string& folder) : m_exports(std::make_unique<Exports>()) {
    std::u16string path = with_backslash(folder) + u"qor.lib";
    // With a path that names a folder, LOAD_WITH_ALTERED_SEARCH_PATH makes Windows look for
    // qor.lib's own dependencies in that folder first.
    HMODULE module = LoadLibraryExW(wide(path), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!module) throw ScriptError("cannot load '" + to_utf8(path) + "': " + system_message(GetLastError()));
    m_exports->module = module;
    // Casts through void* to the slot's own function-pointer type; a missing export throws a
    // ScriptError naming the file and the export.
    auto bind = [&](auto& slot, const char* name) {
        slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(reinterpret_cast<void*>(GetProcAddress(module, name)));
        if (!slot) throw ScriptError("'" + to_utf8(path) + "' has no export " + name);
    };
    bind(m_exports->set_directory, "Set7zipDllDirectory");
    bind(m_exports->extract, "ExtractArchive");
    bind(m_exports->create, "CreateArchive");
    bind(m_exports->remove, "DeleteFromArchive");
    bind(m_exports->test, "TestArchive");
    bind(m_exports->open_list, "OpenListArchive");
    bind(m_exports->close_list, "CloseListArchive");
    bind(m_exports->last_error, "GetLastArchiveError");
}

QorClient::~QorClient() {
    if (m_exports && m_exports->module) FreeLibrary(m_exports->module);
}

void QorClient::set_work_folder(const std::u16string& folder) { m_exports->set_directory(wide(folder)); }

// The password goes both as the argument and into the slot; the library prefers the argument
// whenever it is not empty.
Outcome QorClient::list(const std::u16string& archive, const std::u16string& password, std::vector<std::u16string>& names) {
    Slots slots(password, nullptr, false);
    ArchiveEntryRecord* first = nullptr;
    int32_t count = 0;
    intptr_t handle = m_exports->open_list(wide(archive), 0, password_callback, 0, 0, 0, wide(password), &first, &count);
    if (!handle) return m_exports->result(FALSE);
    // names is cleared only once the open has succeeded, so a failure leaves the caller's vector
    // as it was.
    names.clear();
    // Each path is copied before close_list, because the library frees the records and their
    // strings on close.
    for (int32_t i = 0; i < count; ++i) names.emplace_back(reinterpret_cast<const char16_t*>(first[i].path));
    m_exports->close_list(handle);
    return {true, {}};
}

Outcome QorClient::extract(const std::u16string& archive, const std::u16string& password,
                           const std::u16string& destination, const ProgressReport& progress,
                           const std::optional<std::vector<std::u16string>>& files, bool overwrite, bool keep_folders) {
    std::vector<std::u16string> names;
    if (files) {
        names = *files;
    } else if (Outcome listed = list(archive, password, names); !listed.ok) {
        return listed;
    }
    FileList list(std::move(names));
    std::u16string target = with_backslash(destination);
    // The slots are filled only after the listing above, because list fills and clears its own
    // slots and would otherwise wipe the ones this call needs.
    Slots slots(password, &progress, overwrite);
    // The operation argument 1 is not read by ExtractArchive; keep_folders becomes 1 or 0.
    return m_exports->result(m_exports->extract(wide(archive), 1, wide(target), &list.list, keep_folders ? 1 : 0,
                                                wide(password), password_callback, progress_callback,
                                                question_callback, overwrite_callback));
}

Outcome QorClient::compress(const std::u16string& archive, const std::u16string& password,
                            const std::u16string& base_folder, const ProgressReport& progress,
                            const std::vector<std::u16string>& files, const std::vector<std::u16string>& excluded,
                            int32_t mode, int32_t compression_value) {
    // Both lists are deduplicated and have "*.*" rewritten before they go to the library.
    FileList add(clean_file_list(files)), skip(clean_file_list(excluded));
    Slots slots(password, &progress, false);
    auto call = [&] {
        return m_exports->create(wide(archive), compression_value, &add.list, &skip.list, mode, wide(base_folder),
                                 wide(password), progress_callback, question_callback, 0);
    };
    // The working set is trimmed before the first attempt too, not only before the second.
    trim_working_set();
    BOOL ok = call();
    // Only the k_out_of_memory number leads to a second attempt; any other failure, or a failure
    // on that second attempt, becomes the Outcome.
    if (!ok && m_exports->last_error() == k_out_of_memory) {
        trim_working_set();
        ok = call();
    }
    return m_exports->result(ok);
}

Outcome QorClient::remove(const std::u16string& archive, const std::u16string& password, const ProgressReport& progress,
                          const std::vector<std::u16string>& entries) {
    std::vector<std::u16string> names;
    // Entry names get the "*.*" rewrite but, unlike compress, are not deduplicated.
    for (auto& e : entries) names.push_back(replace_all(e, u"*.*", u"*"));
    FileList list(std::move(names));
    Slots slots(password, &progress, false);
    return m_exports->result(m_exports->remove(wide(archive), 1, &list.list, 0, 0, 0, wide(password), 0,
                                               progress_callback, question_callback));
}

Outcome QorClient::test(const std::u16string& archive, const std::u16string& password, const ProgressReport& progress) {
    Slots slots(password, &progress, false);
    // The four zero arguments fill positions the library ignores.
    return m_exports->result(m_exports->test(wide(archive), 0, 0, 0, 0, wide(password), password_callback, progress_callback));
}

}  // namespace kv::archive::qor
