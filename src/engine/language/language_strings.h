// The engine's own texts (messages, captions, size units) and the language strings file that
// carries their translations: appended to qor.lib by the builder, and optionally shipped as
// "shared.translations.<language>" beside the setup's translation tables.
//
// The file is UTF-8 (a byte-order mark is allowed), one text per line: a block of
// k_engine_string_count lines (the defaults of the file), then any number of sections, each a
// language name line followed by a block. Line k of a block is engine string k.
#pragma once

#include "script/engine_text.h"

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kv::language {

inline constexpr int k_engine_string_count = 126;

// The engine strings by their line number in a block. Lines 91 to 111 are read and not used.
enum class EngineString : int {
    CommonControlsRequired = 1, ResourceNotFound, ResourceDecompressionFailure, DatabaseNotFound,
    InstallRuntimeError, Bytes, Kilobytes, Megabytes, GetUndefinedVariable, SetUndefinedVariable,
    Copying, CopyFailed, DownloadingWebMedia, DownloadFailed, ExtractingWebMedia, ExtractFailed,
    LocateSources, SourcesNotFound, GeneralFailure, ScriptRuntimeError, PercentComplete, BytesReceived,
    WizardCaption, PreparingWizard, RetryDownloadCaption, RetryDownloadQuestion, ProxyInformation,
    ProxyServer, ProxyPort, DownloadExitNote, Yes, No, RetryExtractionCaption, RetryExtractionQuestion,
    DownloadFreshCopy, ExtractAgain, ExtractionExitNote, Ok, Cancel, ConfirmCancel, ProxyUser,
    ProxyPassword, FatalError, Error, Warning, Message, FilesInUse, OutOfDiskSpace, DownloadFailedOffline,
    WouldYouLike, ResumeDownload, DownloadNewCopy, ResumeExitNote, LightDownloadCaption,
    // Download status words.
    LocatingResource, Connecting, Redirecting, BeginningTransfer, Transferring, FinishingTransfer,
    BeginningComponentDownload, InstallingComponents, FinishingComponentDownload, ResumingDownload,
    RequestingData, ClassIdAvailable, DataRecognized, SavingDownloadInformation, BeginningSynchronous,
    FinishingSynchronous, BeginningUpload, Uploading, FinishingUpload, ProtocolClassId, Encoding,
    DataVerified, ClassInstallLocation, Decoding, LoadingDataHandler, ContentDispositionAttach,
    DataFiltered, ClsidCanInstantiate, ComUnavailable, DirectBind, UnrecognizedData, DetectingProxy,
    AcceptRanges,
    PendingOperations, LanguageCaption, LanguagePrompt,
    FlashUnavailable = 112, InstallLocal, InstallFeatureLocal, FeatureUnavailable, SetupCancelled,
    TryAgain, ShortcutFailed, OldFileDate, OldFileVersion, NewFileDate, NewFileVersion, Overwrite,
    OverwriteQuestion, UnknownDate, NoVersionInformation,
};

class EngineStrings {
public:
    // The built-in English texts.
    EngineStrings();
    // Exactly k_engine_string_count lines, line k giving string k + 1.
    explicit EngineStrings(std::span<const std::u16string> block);

    const std::u16string& operator[](EngineString which) const { return m_lines[index(which)]; }
    // Line `number` (1 to k_engine_string_count) of the block, unused lines included.
    const std::u16string& line(int number) const { return m_lines.at(number - 1); }
    const std::array<std::u16string, k_engine_string_count>& lines() const { return m_lines; }

    // The texts the script core shows, taken from these strings.
    script::EngineText engine_text() const;

    bool operator==(const EngineStrings&) const = default;

private:
    static size_t index(EngineString which) { return static_cast<size_t>(which) - 1; }
    std::array<std::u16string, k_engine_string_count> m_lines;
};

// The strings chosen from a language strings file.
struct LoadedStrings {
    EngineStrings strings;
    std::u16string section;  // the language whose section was taken; empty: the file's defaults
    std::string error;       // empty, or why (part of) the file was not used
};

// Reads the defaults block, then the sections until one is named `user_language` (compared
// without regard to case). When no section is named so, the file's defaults stay in effect: a
// user whose language has no section is better served by the defaults than by whichever
// language happens to come last. A block that ends early is not used: the strings in effect
// before it remain (`in_effect` when it is the first block) and `error` says where the file ended.
LoadedStrings load_engine_strings(std::span<const uint8_t> file, std::u16string_view user_language,
                                  const EngineStrings& in_effect = EngineStrings());

// A language strings file (UTF-8, CR LF lines) with the given defaults and sections. Raises
// std::invalid_argument when a text or a section name holds a line break, which the file could
// not carry.
std::string write_language_strings_file(const EngineStrings& defaults,
                                        const std::vector<std::pair<std::u16string, EngineStrings>>& sections);

// The translations that ship with the engine, as sections of the file the builder appends to
// qor.lib.
std::vector<std::pair<std::u16string, EngineStrings>> shipped_translations();

}  // namespace kv::language
