/*
 * Answers the numbered "Get System Settings" facts, the "Get OS or SP Level" text and the "Get
 * Folder Location" folders from what a MachineFacts reports. Each public function asks the facts
 * object for what it needs and turns the answer into text. Yes/no facts go through boolean, and
 * version requirements go through small local comparers with their own threshold tables. Registry
 * reads take the caller's RegistryView, so the script's bitness mode decides which view is asked.
 * Facts are read afresh on each call and nothing is cached between calls.
 */
#include "statements/machine_facts.h"

#include "base/numbers.h"
#include "base/paths.h"
#include "base/text.h"
#include "statements/file_versions.h"

#include <array>
#include <cmath>

namespace kv::statements {

namespace {

// 2^20 bytes, used both for the memory thresholds and for rounding memory to whole megabytes.
constexpr uint64_t k_megabyte = 1048576;

// Compares the major part first and the minor part only on a tie: 6.1 is at least 6.0, but 5.2 is
// not.
bool at_least(const WindowsVersion& v, uint32_t major, uint32_t minor) {
    return v.major > major || (v.major == major && v.minor >= minor);
}

// A library that is not found reads as a default version, which fails any requirement with a
// nonzero part. Unlike newer_than, an exact match counts as met.
bool version_at_least(const std::optional<FileVersion>& version, std::array<uint32_t, 4> required) {
    FileVersion v = version.value_or(FileVersion{});
    for (size_t i = 0; i < 4; ++i)
        if (v[i] != required[i]) return v[i] > required[i];
    return true;
}

// The web server's version as major × 10 + minor; nothing without a web server.
std::optional<uint32_t> web_server_version(MachineFacts& facts, RegistryView view) {
    // Without MajorVersion there is no web server. A missing MinorVersion counts as 0, so major 7
    // and minor 5 give 75.
    auto major = facts.machine_number(u"SOFTWARE\\Microsoft\\InetStp", u"MajorVersion", view);
    if (!major) return std::nullopt;
    return *major * 10 + facts.machine_number(u"SOFTWARE\\Microsoft\\InetStp", u"MinorVersion", view).value_or(0);
}

bool web_server_at_least(MachineFacts& facts, RegistryView view, uint32_t major, uint32_t minor) {
    auto version = web_server_version(facts, view);
    // The requirement is packed the same way, so 7.5 means a value of at least 75.
    return version && *version >= major * 10 + minor;
}

bool explorer_at_least(MachineFacts& facts, RegistryView view, std::array<uint32_t, 4> required) {
    auto text = facts.machine_text(u"SOFTWARE\\Microsoft\\Internet Explorer", u"Version", view);
    // A missing or empty version text, or one that does not parse, means the browser requirement
    // is not met.
    if (!text || text->empty()) return false;
    std::array<uint32_t, 4> v;
    try {
        v = parse_version(*text);
    } catch (const std::exception&) {
        return false;
    }
    // Same part-by-part rule as version_at_least, so an exact match passes.
    for (size_t i = 0; i < 4; ++i)
        if (v[i] != required[i]) return v[i] > required[i];
    return true;
}

// Matches a substring of the lower-cased text, so "VMware, Inc." matches.
bool vmware(MachineFacts& facts) { return lower(facts.bios_text()).find(u"vmware") != std::u16string::npos; }
bool virtual_pc(MachineFacts& facts) { return lower(facts.bios_text()).find(u"virtual pc") != std::u16string::npos; }
bool microsoft_board(MachineFacts& facts) { return lower(facts.baseboard_text()).find(u"microsoft") != std::u16string::npos; }

// Reports the first group that applies, from Administrators downward, and "ERROR" when the account
// is in none of the four.
std::u16string strongest_group(const GroupMembership& g) {
    if (g.administrators) return u"ADMIN";
    if (g.power_users) return u"POWER";
    if (g.users) return u"USER";
    if (g.guests) return u"GUEST";
    return u"ERROR";
}

// Required shell library versions for settings 37 to 52, indexed by number minus 37.
constexpr std::array<std::array<uint32_t, 4>, 16> k_shell_library_versions = {{
    {6, 0, 2800, 1106}, {6, 0, 2600, 0},    {5, 5, 4807, 2300}, {5, 5, 4522, 1800},
    {5, 5, 4134, 100},  {5, 0, 3502, 5400}, {5, 0, 3314, 2100}, {5, 0, 2919, 6307},
    {5, 0, 2014, 213},  {4, 72, 3612, 1707}, {4, 72, 3110, 3},  {4, 72, 2106, 7},
    {4, 71, 1712, 5},   {4, 70, 1300, 0},   {4, 70, 1215, 0},   {4, 70, 1155, 0},
}};

std::u16string boolean(bool value) { return std::u16string(bool_text(value)); }

}  // namespace

// Any of the digits anywhere in the text count, so "Service Pack 2, v.3" finds 3 before it finds
// 2.
int service_pack_level(std::u16string_view text) {
    for (int n = 10; n >= 1; --n)
        if (text.find(to_text(n)) != std::u16string_view::npos) return n;
    return 0;
}

std::u16string system_setting(int number, MachineFacts& facts, RegistryView view, std::u16string_view web_server_host) {
    WindowsVersion v = facts.windows_version();
    int pack = service_pack_level(v.service_pack);
    // Settings 1 to 7 need (32 << (number - 1)) - 2 MB of memory: 30 MB for setting 1 and 2046 MB
    // for setting 7.
    if (number >= 1 && number <= 7)
        return boolean(facts.memory_bytes_32() >= ((uint64_t(32) << (number - 1)) - 2) * k_megabyte);
    if (number >= 8 && number <= 12) {
        static constexpr std::pair<int, int> k_sizes[] = {{800, 600}, {1024, 768}, {1280, 1024}, {1600, 1200}, {1920, 1440}};
        auto [w, h] = facts.screen_size();
        auto [need_w, need_h] = k_sizes[number - 8];
        // Either orientation passes, so a 600 × 800 screen meets the 800 × 600 setting 8.
        return boolean((w >= need_w && h >= need_h) || (w >= need_h && h >= need_w));
    }
    // Settings 13 to 16 need a colour depth of at least 8, 16, 24 and 32 bits.
    if (number >= 13 && number <= 16) return boolean(facts.colour_depth() >= 8 * (number - 12));
    if (number >= 19 && number <= 26) {
        static constexpr std::pair<uint32_t, uint32_t> k_versions[] = {{4, 0},  {4, 10}, {4, 11}, {4, 90},
                                                                       {4, 0},  {5, 0},  {5, 1},  {5, 2}};
        // The version is compared without looking at the nt flag, and settings 19 and 23 both need
        // 4.0.
        return boolean(at_least(v, k_versions[number - 19].first, k_versions[number - 19].second));
    }
    // Settings 27 to 32 need service pack 1 to 6.
    if (number >= 27 && number <= 32) return boolean(pack >= number - 26);
    if (number >= 37 && number <= 52)
        return boolean(version_at_least(facts.library_version(u"shdocvw.dll"), k_shell_library_versions[size_t(number - 37)]));
    // Settings 53 to 58 need web server 6.0, 5.1, 5.0, 4.0, 3.0 and 2.0 in that order.
    if (number >= 53 && number <= 58) {
        static constexpr uint32_t k_majors[] = {6, 5, 5, 4, 3, 2}, k_minors[] = {0, 1, 0, 0, 0, 0};
        return boolean(web_server_at_least(facts, view, k_majors[number - 53], k_minors[number - 53]));
    }
    // The ranges above cover 1 to 16, 19 to 32 and 37 to 58, and this switch covers 0, 17, 18 and
    // 33 to 36, and 59 to 94. Any other number reaches default and gives empty text.
    switch (number) {
    case 0: return boolean(facts.groups().administrators);
    case 17: return boolean(!v.nt);
    case 18: return boolean(v.nt);
    case 33: return to_text(facts.system_language());
    case 34: return facts.language_name(facts.system_language());
    case 35:
    case 36: {
        // The owner and organisation sit under the NT key on NT systems and under the plain
        // Windows key otherwise.
        std::u16string key = std::u16string(u"SOFTWARE\\Microsoft\\") + (v.nt ? u"Windows NT" : u"Windows") + u"\\CurrentVersion\\";
        return facts.machine_text(key, number == 35 ? u"RegisteredOwner" : u"RegisteredOrganization", view).value_or(u"");
    }
    case 59: return facts.web_server_anonymous_user(web_server_host);
    case 60: return facts.user_name();
    case 61: return facts.computer_name();
    case 62: return facts.user_domain();
    case 63: return strongest_group(facts.groups());
    case 64: return to_text(facts.dots_per_inch());
    case 65: return boolean(facts.wow64());
    case 66: return boolean(facts.tablet_pc());
    case 67: return boolean(facts.media_center());
    case 68: return boolean(v.server);
    case 69: return boolean(at_least(v, 6, 0));
    case 70: return boolean(vmware(facts));
    case 71: return boolean(virtual_pc(facts));
    case 72: return boolean(explorer_at_least(facts, view, {7, 0, 5730, 11}));
    case 73: return boolean(web_server_at_least(facts, view, 7, 0));
    case 74: return boolean(!vmware(facts) && !virtual_pc(facts) && !microsoft_board(facts));
    case 75: return facts.processor_architecture();
    // Needs a server edition at 6.0 with at least service pack 1, or any version from 6.1 onward.
    case 76: return boolean(v.server && ((v.major == 6 && v.minor == 0 && pack >= 1) || at_least(v, 6, 1)));
    case 77: return boolean(facts.elevated());
    case 78: return boolean(explorer_at_least(facts, view, {8, 0, 6001, 18702}));
    case 79: return boolean(at_least(v, 6, 1));
    case 80: return boolean(web_server_at_least(facts, view, 7, 5));
    case 81: return boolean(v.server && at_least(v, 6, 1));
    case 82: return to_text(facts.screen_size().first);
    case 83: return to_text(facts.screen_size().second);
    // Rounds to the nearest megabyte, with halves going up: 1.5 MB reads as 2.
    case 84: return to_text(static_cast<int64_t>(std::llround(double(facts.memory_bytes()) / double(k_megabyte))));
    case 85: return boolean(explorer_at_least(facts, view, {9, 0, 8112, 16421}));
    case 86: return boolean(explorer_at_least(facts, view, {9, 10, 8102, 0}));
    case 87: return boolean(at_least(v, 6, 2));
    case 88: return boolean(v.server && at_least(v, 6, 2));
    case 89: return boolean(web_server_at_least(facts, view, 8, 0));
    case 90: return boolean(microsoft_board(facts) && !virtual_pc(facts));
    case 91: return to_text(facts.processors());
    case 92: return boolean(at_least(v, 6, 3));
    case 93: return boolean(v.server && at_least(v, 6, 3));
    case 94: return boolean(explorer_at_least(facts, view, {9, 11, 9431, 0}));
    default: return {};
    }
}

// With edition false the result is only the service pack level, such as "2". Otherwise it names
// the Windows release from the nt flag, the version and the server flag, and gives "UNKNOWN" when
// nothing matches.
std::u16string os_level(bool edition, MachineFacts& facts) {
    WindowsVersion v = facts.windows_version();
    int pack = service_pack_level(v.service_pack);
    if (!edition) return to_text(pack);
    auto is = [&](uint32_t major, uint32_t minor) { return v.major == major && v.minor == minor; };
    if (v.nt) {
        if (is(4, 0)) return u"NT4";
        if (is(5, 0)) return u"2000";
        if (is(5, 1)) return u"XP";
        if (is(5, 2)) return u"2003";
        // A 6.0 server counts as "2008" only from service pack 1 onward, and before that it reads
        // as "VISTA".
        if (is(6, 0)) return v.server && pack >= 1 ? u"2008" : u"VISTA";
        if (is(6, 1)) return v.server ? u"2008R2" : u"SEVEN";
        if (is(6, 2)) return v.server ? u"SERVER8" : u"METRO";
        if (is(6, 3)) return v.server ? u"SERVER8R2" : u"METROR2";
    } else {
        if (is(4, 0)) return u"95";
        if (is(4, 10)) return u"98";
        if (is(4, 11)) return u"98SE";
        if (is(4, 90)) return u"ME";
    }
    return u"UNKNOWN";
}

std::u16string folder_location(int number, bool common, MachineFacts& facts, RegistryView view) {
    // Special folder identifiers, and the all-users variant where there is one (-1: none).
    static constexpr std::pair<int, int> k_special[] = {
        {32, -1}, {33, -1}, {5, 46},  {6, 31},  {13, 53}, {39, 54}, {14, 55}, {19, -1}, {27, -1}, {-1, -1},
        {-1, -1}, {48, 47}, {11, 22}, {7, 24},  {2, 23},  {26, 35}, {59, -1}, {0, 25},  {20, -1}, {40, 62},
        {38, 43}, {8, -1},  {9, -1},  {-1, -1}, {21, -1}, {-1, -1}, {-1, -1}, {-1, -1}, {28, -1}, {-1, -1},
    };
    // The 30 table entries are indexed directly by the folder number. Every entry whose plain
    // identifier is -1 (9, 10, 23, 25, 26, 27 and 29) is handled in the switch, so default never
    // passes -1.
    if (number < 0 || number > 29) return {};
    std::u16string folder;
    switch (number) {
    case 9: folder = facts.machine_text(u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Setup", u"BootDir", view).value_or(u""); break;
    case 10: folder = facts.first_cd_drive(); break;
    case 20: {
        // Read from the registry view of the script's mode, so 64-bit mode answers the 64-bit folders.
        auto value = facts.machine_text(u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion",
                                        common ? u"CommonFilesDir" : u"ProgramFilesDir", view);
        // When the registry value is missing or empty, falls back to the special folder for
        // program files or common files.
        folder = value && !value->empty() ? *value : facts.special_folder(common ? 43 : 38);
        break;
    }
    // Asks for the WOW64 system folder only when the 32-bit view is in force in a 32-bit process
    // on a 64-bit system.
    case 23: folder = facts.system_folder(view == RegistryView::Bits32 && facts.wow64()); break;
    case 25: folder = facts.windows_folder(); break;
    case 26: {
        auto app_data = facts.user_text(u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders", u"AppData");
        // Quick Launch is built under AppData, and the folder stays empty when AppData is unknown.
        if (app_data && !app_data->empty()) folder = with_backslash(*app_data) + u"Microsoft\\Internet Explorer\\Quick Launch";
        break;
    }
    case 27: {
        folder = facts.expand_environment(facts.machine_text(u"SOFTWARE\\Microsoft\\InetStp", u"PathWWWRoot", view).value_or(u""));
        if (folder.empty()) {
            std::u16string roots = u"SYSTEM\\CurrentControlSet\\Services\\W3SVC\\Parameters\\Virtual Roots";
            // The virtual root value is tried under "/" and then under "/,".
            std::u16string root = facts.machine_text(roots, u"/", view).value_or(u"");
            if (root.empty()) root = facts.machine_text(roots, u"/,", view).value_or(u"");
            // Keeps the text before the first comma, so "c:\www,,5" gives "c:\www". Without a
            // comma the whole text is kept.
            folder = root.substr(0, root.find(u','));
        }
        break;
    }
    // Folder 29 always gives empty text.
    case 29: break;
    default: {
        auto [id, common_id] = k_special[number];
        // The all-users identifier is used only when common is asked for and one exists. Otherwise
        // the plain identifier is used.
        folder = facts.special_folder(common && common_id >= 0 ? common_id : id);
    }
    }
    // An empty folder stays empty here, as the header's contract says.
    return with_backslash(folder);
}

}  // namespace kv::statements
