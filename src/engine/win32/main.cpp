// The engine program: finds the script appended to itself and runs it.
#include "base/numbers.h"
#include "base/paths.h"
#include "base/win32/wide.h"
#include "changes/native/win32/windows_native_prompts.h"
#include "changes/native/win32/windows_native_system.h"
#include "changes/win32/windows_lifecycle_system.h"
#include "engine/startup.h"
#include "engine/statement_registry.h"
#include "engine/win32/system_facts.h"
#include "engine/win32/windows_cache_system.h"
#include "engine/win32/windows_host.h"
#include "engine/win32/windows_installer_queries.h"
#include "engine/win32/windows_platform.h"
#include "media/win32/qor_archive_operations.h"
#include "script/win32/main_thread_calls.h"
#include "statements/win32/account_calls.h"
#include "statements/win32/windows_file_system.h"
#include "statements/win32/windows_machine_facts.h"
#include "statements/win32/windows_program_runner.h"
#include "statements/win32/windows_query_system.h"
#include "statements/win32/windows_strings.h"
#include "wizard/win32/language_dialog.h"
#include "wizard/win32/preparation_windows.h"
#include "wizard/win32/user_surface.h"
#include "wizard/win32/windows_disk_space.h"
#include "wizard/win32/windows_dialogs.h"

#include <windows.h>
#include <objbase.h>

using kv::win32::narrow16;

namespace {

// The startup's platform with the wizard's dialogs loaded into the engine's dialog layer.
class EnginePlatform : public kv::engine::win32::WindowsPlatform {
public:
    // Keeps only a reference to the dialog layer, so the layer must outlive this platform; in
    // wWinMain both are locals and the layer is declared first.
    explicit EnginePlatform(kv::wizard::DialogLayer& dialogs) : m_dialogs(dialogs) {}
    void init_dialogs(std::u16string_view support_folder) override { m_dialogs.InitDialogs(support_folder); }
    void load_dialog(size_t statement_index, std::u16string_view dialog_file) override {
        // Each dialog is loaded under its statement index written as decimal text, so index 7 is
        // loaded under "7".
        m_dialogs.LoadDialog(kv::to_text(static_cast<int64_t>(statement_index)), dialog_file);
    }
    void free_dialogs() override { m_dialogs.FreeDialogs(); }
    void attach_components(kv::changes::TComponentStore& components) override { m_dialogs.set_components(&components); }
    std::u16string show_preparation(std::u16string_view engine_folder, std::u16string_view support_folder) override {
        return m_preparation.show(engine_folder, support_folder, {});
    }
    void count_dialogs(size_t loaded, size_t total) override { m_preparation.count(loaded, total); }
    void close_preparation() override { m_preparation.close(); }

private:
    kv::wizard::DialogLayer& m_dialogs;
    kv::wizard::win32::PreparationWindows m_preparation;
};

// The setup language asked for with the wizard's language dialog.
class LanguageDialogChooser : public kv::language::LanguageChooser {
public:
    std::optional<size_t> choose(const std::vector<std::u16string>& names, size_t preselected,
                                 const kv::language::LanguageChoiceTexts& texts) override {
        // The four texts are copied into the dialog's argument in caption, prompt, ok, cancel
        // order, and the dialog's answer is passed back unchanged.
        return kv::wizard::win32::show_language_dialog(names, preselected, {texts.caption, texts.prompt, texts.ok, texts.cancel});
    }
};

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    // The main thread joins a single-threaded COM apartment before any window or service is made.
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    wchar_t path[32768];
    // 32768 wide characters is the longest extended-length path; `length` excludes the terminator
    // and bounds every narrow16 of `path` below.
    DWORD length = GetModuleFileNameW(nullptr, path, 32768);

    // Declared first because the host and the startup both write to this log and hold on to it.
    kv::engine::TraceLog trace;
    kv::wizard::win32::WindowsDialogs dialog_platform;
    kv::wizard::DialogLayer dialogs(dialog_platform);
    kv::wizard::win32::WindowsDiskSpace disk_space;
    dialogs.set_disk(&disk_space);
    EnginePlatform platform(dialogs);
    kv::engine::win32::WindowsHost host(trace);
    host.set_dialogs(&dialogs);
    // The dialog layer asks the host whether a worker is running; capturing by reference works
    // because every local here lives until ExitProcess.
    dialogs.set_worker_query([&host] { return host.worker_running(); });
    kv::statements::win32::WindowsCaseMapping case_mapping;
    kv::statements::win32::WindowsPathSystem path_system;
    kv::script::StatementHandlers handlers;
    // The script starts in 32-bit mode; "Set 64 Bit Mode" changes this one text.
    std::u16string bitness_mode = u"Win32";
    kv::statements::win32::WindowsFileSystem files;
    kv::statements::win32::WindowsQuerySystem queries;
    kv::statements::win32::WindowsMachineFacts machine;
    kv::statements::win32::SystemAccountCalls accounts;
    kv::statements::win32::WindowsProgramRunner runner(accounts);
    // The same `bitness_mode` text is also handed to the startup by pointer below, so the
    // immediate statements and the run see the one value.
    kv::statements::ImmediateServices immediate{files, queries, machine, runner, bitness_mode,
                                                narrow16(std::wstring_view(path, length))};
    kv::wizard::TrayState tray;
    // The user surface shows deferred dialogs through the dialog layer when it needs them.
    kv::wizard::win32::WindowsUserSurface user_surface(tray, [&dialogs] { return dialogs.show_deferred(); });
    dialogs.set_tray_query([&tray] { return tray.minimized_to_tray; });
    // Minimizing a wizard window to the tray goes through the user surface, which keeps `tray` up
    // to date; the dialog layer reads that flag back through the tray query above.
    dialog_platform.set_minimize_to_tray([&user_surface](HWND window) { return user_surface.minimize_to_tray(window); });
    kv::engine::add_engine_statements(
        handlers, {{case_mapping, path_system},
                   dialogs,
                   std::make_shared<kv::media::win32::QorArchiveOperations>(kv::folder_of(narrow16(std::wstring_view(path, length))),
                                                                           kv::media::win32::default_archive_work_folder()),
                   &immediate,
                   &user_surface,
                   &tray});

    // The input is read once here: engine path, whole command line, system facts and the user's
    // default language.
    kv::engine::StartupInput input{narrow16(std::wstring_view(path, length)), narrow16(GetCommandLineW()),
                                   kv::engine::win32::read_system_facts(), kv::engine::win32::read_user_language()};
    kv::engine::win32::WindowsCacheSystem cache_system;
    kv::engine::win32::WindowsInstallerQueries installer_queries;
    kv::changes::win32::WindowsLifecycleSystem lifecycle_system;
    LanguageDialogChooser language_chooser;
    // The four references must be given when the services are built; each optional service is
    // filled in afterwards and stays empty if left out.
    kv::engine::EngineServices services{platform, host, trace, handlers};
    services.cache_system = &cache_system;
    services.installer = &installer_queries;
    services.lifecycle_system = &lifecycle_system;
    services.language_chooser = &language_chooser;
    services.bitness_mode = &bitness_mode;
    // The Windows Installer worker runs as a page worker of the dialog layer, which starts it on
    // the host's worker thread through the inner lambda.
    services.run_installer_worker = [&dialogs, &host](std::function<void()> work) {
        dialogs.run_page_worker(std::move(work), [&host](std::function<void()> w) { return host.start_worker(std::move(w)); });
    };
    kv::script::win32::MainThreadCalls main_thread_calls;
    kv::changes::native::win32::WindowsNativeSystem native_system;
    kv::changes::native::win32::WindowsNativePrompts native_prompts(main_thread_calls);
    services.native_system = &native_system;
    services.native_prompts = &native_prompts;
    // Each time the engine strings change, the Yes, No and Cancel texts are copied into the native
    // prompts' buttons, so prompts follow the setup language.
    services.strings_changed = [&](const kv::language::EngineStrings& strings) {
        using kv::language::EngineString;
        kv::changes::native::win32::PromptButtons buttons;
        buttons.yes = strings[EngineString::Yes];
        buttons.no = strings[EngineString::No];
        buttons.cancel = strings[EngineString::Cancel];
        native_prompts.set_buttons(std::move(buttons));
    };
    int exit_code = kv::engine::run_engine(input, services);
    // The script's end takes the tray icon with it.
    user_surface.remove_tray_icon();
    // ExitProcess ends the process without returning from wWinMain, so no local destructor runs;
    // the tray icon is removed explicitly just before, and the exit code passes through unchanged,
    // 314 as 314.
    ExitProcess(static_cast<UINT>(exit_code));
}
