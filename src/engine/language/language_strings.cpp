/*
 * Holds the engine's own interface texts as fixed-size blocks of lines, one line for each
 * EngineString value; English is built in and German ships as a translation. EngineStrings wraps
 * one block. load_engine_strings picks a block for the user's language from a language strings
 * file. write_language_strings_file produces such a file from a defaults block and named sections.
 * The file holds the defaults block, then sections made of a name line and a full block, so each
 * line's position carries its meaning.
 */
#include "engine/language/language_strings.h"

#include "base/text.h"
#include "engine/language/translation_tables.h"

#include <stdexcept>

namespace kv::language {

namespace {

using enum EngineString;
// The enum values index the blocks directly, so these fix a few values to the positions their
// texts hold below; a change of enum order fails here, while the blocks themselves must keep the
// same line order.
static_assert(static_cast<int>(ScriptRuntimeError) == 20 && static_cast<int>(WizardCaption) == 23);
static_assert(static_cast<int>(Ok) == 38 && static_cast<int>(ConfirmCancel) == 40);
static_assert(static_cast<int>(LightDownloadCaption) == 54 && static_cast<int>(AcceptRanges) == 87);
static_assert(static_cast<int>(LanguagePrompt) == 90 && static_cast<int>(NoVersionInformation) == 126);

using Block = std::array<std::u16string_view, k_engine_string_count>;

// Lines 91 to 111 are empty in both blocks: they are read and not used.
constexpr Block k_english_block = {
    u"Please install the common controls update from Microsoft before attempting to install this product.",
    u"Setup resource not found",
    u"Setup resource decompression failure",
    u"Setup database not found",
    u"Runtime error in install: ",
    u"bytes",
    u"KB",
    u"MB",
    u"Attempting to get value of undefined variable ",
    u"Attempting to set value of undefined variable ",
    u"Copying: ",
    u"Unable to copy installation data to local folders",
    u"Downloading Web Media: ",
    u"Unable to download installation data from the web",
    u"Extracting Web Media: ",
    u"Unable to extract installation data downloaded from the web",
    u"Please locate your original setup sources to continue operation",
    u"Original setup sources required to complete operation, sources not found",
    u"General setup failure",
    u"Runtime error in setup script:",
    u"% complete",
    u"bytes received",
    u"Korvane Wizard",
    u"Korvane is preparing the Korvane Wizard which will install this application. Please wait.",
    u"Retry Download?",
    u"Downloading of installation data from the web has failed. Would you like to try again?",
    u" Proxy Information (optional) ",
    u"Proxy &Server:",
    u"Proxy &Port:",
    u"If you choose No, setup will exit. However, you will be able to resume your download from where it left off when you re-run setup.",
    u"&Yes",
    u"&No",
    u"Retry Extraction?",
    u"Extraction of installation data downloaded from the web has failed. What would you like to do?",
    u"&Download a fresh copy of the installation data.",
    u"Try to &extract the existing download data again.",
    u"If you choose Cancel, setup will exit. Your existing download data will be preserved.",
    u"&OK",
    u"&Cancel",
    u"Are you sure you want to cancel?",
    u"Proxy &User:",
    u"Proxy Pass&word:",
    u"Fatal Error",
    u"Error",
    u"Warning",
    u"Message",
    u"Files in Use",
    u"Out of Disk Space",
    u"Downloading of installation data from the web has failed. Please make sure you are connected to the Internet.",
    u"Would you like to:",
    u"Try to &resume the broken download?",
    u"Download a &new copy of the data instead?",
    u"If you choose Cancel, setup will exit. However, you will be able to resume your download from where it left off when you re-run setup.",
    u"",
    u"Locating resource",
    u"Connecting to",
    u"Redirecting to",
    u"Beginning data transfer",
    u"Transferring data",
    u"Finishing data transfer",
    u"Beginning component download",
    u"Installing components",
    u"Finishing component download",
    u"Resuming broken download",
    u"Requesting data",
    u"CLASSID available",
    u"Download data recognized",
    u"Saving download information",
    u"Beginning synchronous operation",
    u"Finishing synchronous operation",
    u"Beginning data upload",
    u"Uploading data",
    u"Finishing data upload",
    u"Protocol CLASSID",
    u"Encoding",
    u"Download data recognized and verified",
    u"Class install location",
    u"Decoding",
    u"Loading data handler",
    u"Content disposition attach",
    u"Download data filtered",
    u"CLSID can instantiate",
    u"COM services unavailable",
    u"Direct bind",
    u"Unrecognized download data",
    u"Detecting proxy information",
    u"Accept ranges",
    u"A previously executed setup still has pending operations on the system. Please restart your computer before attempting to install this product.",
    u"Select Setup Language",
    u"Please select the language to use during the installation:",
    u"", u"", u"", u"", u"", u"", u"", u"", u"", u"", u"", u"", u"", u"", u"", u"", u"", u"", u"", u"", u"",
    u"Unable to play Flash movie",
    u"Will be &installed on local hard drive",
    u"&Entire feature will be installed on local hard drive",
    u"Entire feature will be &unavailable",
    u"Setup cancelled",
    u"Would you like to try again?",
    u"Unable to create shortcut",
    u"Old file date: ",
    u"Old file version: ",
    u"New file date: ",
    u"New file version: ",
    u"Overwrite",
    u"Would you like to overwrite this file?",
    u"<unknown date>",
    u"<no version information>",
};

// Kept line for line at the English positions, so each German text sits at the index of the
// English text it replaces.
constexpr Block k_german_block = {
    u"Bitte installieren Sie das Update der allgemeinen Steuerelemente von Microsoft, bevor Sie dieses Produkt installieren.",
    u"Setup-Ressource nicht gefunden",
    u"Setup-Ressource konnte nicht entpackt werden",
    u"Setup-Datenbank nicht gefunden",
    u"Laufzeitfehler bei der Installation: ",
    u"Bytes",
    u"KB",
    u"MB",
    u"Versuch, den Wert einer nicht definierten Variablen zu lesen: ",
    u"Versuch, den Wert einer nicht definierten Variablen zu setzen: ",
    u"Kopieren: ",
    u"Die Installationsdaten konnten nicht in lokale Ordner kopiert werden",
    u"Web-Medien werden heruntergeladen: ",
    u"Die Installationsdaten konnten nicht aus dem Web heruntergeladen werden",
    u"Web-Medien werden entpackt: ",
    u"Die aus dem Web heruntergeladenen Installationsdaten konnten nicht entpackt werden",
    u"Bitte geben Sie den Ort Ihrer ursprünglichen Setup-Quellen an, um fortzufahren",
    u"Die ursprünglichen Setup-Quellen werden benötigt, wurden aber nicht gefunden",
    u"Allgemeiner Setup-Fehler",
    u"Laufzeitfehler im Setup-Skript:",
    u"% abgeschlossen",
    u"Bytes empfangen",
    u"Korvane-Assistent",
    u"Korvane bereitet den Korvane-Assistenten vor, der diese Anwendung installiert. Bitte warten.",
    u"Download wiederholen?",
    u"Das Herunterladen der Installationsdaten aus dem Web ist fehlgeschlagen. Möchten Sie es erneut versuchen?",
    u" Proxy-Angaben (optional) ",
    u"Proxy-&Server:",
    u"Proxy-&Port:",
    u"Wenn Sie Nein wählen, wird das Setup beendet. Sie können den Download jedoch an der abgebrochenen Stelle fortsetzen, wenn Sie das Setup erneut starten.",
    u"&Ja",
    u"&Nein",
    u"Entpacken wiederholen?",
    u"Das Entpacken der aus dem Web heruntergeladenen Installationsdaten ist fehlgeschlagen. Was möchten Sie tun?",
    u"Eine neue Kopie der Installationsdaten &herunterladen.",
    u"Die vorhandenen Downloaddaten erneut &entpacken.",
    u"Wenn Sie Abbrechen wählen, wird das Setup beendet. Ihre vorhandenen Downloaddaten bleiben erhalten.",
    u"&OK",
    u"&Abbrechen",
    u"Möchten Sie wirklich abbrechen?",
    u"Proxy-&Benutzer:",
    u"Proxy-Kenn&wort:",
    u"Schwerwiegender Fehler",
    u"Fehler",
    u"Warnung",
    u"Meldung",
    u"Dateien in Verwendung",
    u"Nicht genügend Speicherplatz",
    u"Das Herunterladen der Installationsdaten aus dem Web ist fehlgeschlagen. Bitte prüfen Sie Ihre Internetverbindung.",
    u"Möchten Sie:",
    u"Den abgebrochenen Download &fortsetzen?",
    u"Stattdessen eine &neue Kopie der Daten herunterladen?",
    u"Wenn Sie Abbrechen wählen, wird das Setup beendet. Sie können den Download jedoch an der abgebrochenen Stelle fortsetzen, wenn Sie das Setup erneut starten.",
    u"",
    u"Ressource wird gesucht",
    u"Verbindung mit",
    u"Umleitung zu",
    u"Datenübertragung beginnt",
    u"Daten werden übertragen",
    u"Datenübertragung wird abgeschlossen",
    u"Komponenten-Download beginnt",
    u"Komponenten werden installiert",
    u"Komponenten-Download wird abgeschlossen",
    u"Abgebrochener Download wird fortgesetzt",
    u"Daten werden angefordert",
    u"CLASSID verfügbar",
    u"Downloaddaten erkannt",
    u"Downloadinformationen werden gespeichert",
    u"Synchroner Vorgang beginnt",
    u"Synchroner Vorgang wird abgeschlossen",
    u"Hochladen beginnt",
    u"Daten werden hochgeladen",
    u"Hochladen wird abgeschlossen",
    u"Protokoll-CLASSID",
    u"Kodierung",
    u"Downloaddaten erkannt und geprüft",
    u"Installationsort der Klasse",
    u"Dekodierung",
    u"Datenhandler wird geladen",
    u"Inhalt als Anlage",
    u"Downloaddaten gefiltert",
    u"CLSID kann instanziiert werden",
    u"COM-Dienste nicht verfügbar",
    u"Direkte Bindung",
    u"Unbekannte Downloaddaten",
    u"Proxy-Informationen werden ermittelt",
    u"Teilbereiche werden unterstützt",
    u"Ein zuvor ausgeführtes Setup hat noch ausstehende Vorgänge auf dem System. Bitte starten Sie Ihren Computer neu, bevor Sie dieses Produkt installieren.",
    u"Setup-Sprache auswählen",
    u"Bitte wählen Sie die Sprache für die Installation:",
    u"", u"", u"", u"", u"", u"", u"", u"", u"", u"", u"", u"", u"", u"", u"", u"", u"", u"", u"", u"", u"",
    u"Flash-Film kann nicht abgespielt werden",
    u"Wird auf der lokalen Festplatte &installiert",
    u"&Gesamtes Feature wird auf der lokalen Festplatte installiert",
    u"Gesamtes Feature ist &nicht verfügbar",
    u"Setup abgebrochen",
    u"Möchten Sie es erneut versuchen?",
    u"Verknüpfung kann nicht erstellt werden",
    u"Altes Dateidatum: ",
    u"Alte Dateiversion: ",
    u"Neues Dateidatum: ",
    u"Neue Dateiversion: ",
    u"Überschreiben",
    u"Möchten Sie diese Datei überschreiben?",
    u"<unbekanntes Datum>",
    u"<keine Versionsinformationen>",
};

// A block with one line too many fails to compile, and one with a line too few would end in an
// empty value, so checking the last entry keeps both blocks at exactly the full count.
static_assert(k_english_block.back() == u"<no version information>" && k_german_block.back() == u"<keine Versionsinformationen>");

// Copies the literals into owned strings and passes them through the checking constructor, which
// here always gets the full count.
EngineStrings from_block(const Block& block) {
    std::vector<std::u16string> lines(block.begin(), block.end());
    return EngineStrings(lines);
}

// block_start is a zero-based index and is reported one-based; line_count is the number of lines
// in the file.
std::string ended_early(size_t block_start, size_t line_count) {
    return "the language strings file ends at line " + std::to_string(line_count) + ", inside the block that starts at line " +
           std::to_string(block_start + 1) + " (" + std::to_string(k_engine_string_count) + " lines expected)";
}

}  // namespace

// With no file read, the engine's texts are English.
EngineStrings::EngineStrings() : EngineStrings(from_block(k_english_block)) {}

EngineStrings::EngineStrings(std::span<const std::u16string> block) {
    // A block of any other length is refused by throwing, so every EngineStrings holds exactly one
    // text for each EngineString.
    if (block.size() != m_lines.size())
        throw std::invalid_argument("an engine strings block has " + std::to_string(k_engine_string_count) + " lines, not " +
                                    std::to_string(block.size()));
    std::copy(block.begin(), block.end(), m_lines.begin());
}

// Gathers the texts the script interpreter shows itself into its EngineText, each taken from the
// line at its enum position.
script::EngineText EngineStrings::engine_text() const {
    script::EngineText text;
    text.runtime_error_prefix = (*this)[ScriptRuntimeError];
    text.cancelled = (*this)[SetupCancelled];
    text.locate_sources = (*this)[LocateSources];
    text.sources_not_found = (*this)[SourcesNotFound];
    text.confirm_cancel = (*this)[ConfirmCancel];
    text.flash_unavailable = (*this)[FlashUnavailable];
    text.install_local = (*this)[InstallLocal];
    text.install_feature_local = (*this)[InstallFeatureLocal];
    text.feature_unavailable = (*this)[FeatureUnavailable];
    // The caption names the product, then this word: "Korvane Wizard" gives " Wizard".
    const std::u16string& caption = (*this)[WizardCaption];
    // A caption that does not start with the product word leaves wizard_word as EngineText has it
    // by default.
    if (caption.starts_with(script::k_product_word)) text.wizard_word = caption.substr(script::k_product_word.size());
    return text;
}

LoadedStrings load_engine_strings(std::span<const uint8_t> file, std::u16string_view user_language,
                                  const EngineStrings& in_effect) {
    // Starts from the strings in effect, so a file too short for its defaults block changes
    // nothing but the error.
    LoadedStrings loaded{in_effect, {}, {}};
    std::vector<std::u16string> lines = text_file_lines(file);
    // block_at takes exactly one block from start; the size checks below keep it inside lines.
    auto block_at = [&](size_t start) { return std::span(lines).subspan(start, k_engine_string_count); };
    if (lines.size() < size_t(k_engine_string_count)) {
        loaded.error = ended_early(0, lines.size());
        return loaded;
    }
    // Once the defaults block is read it replaces the strings in effect, so a user language with
    // no section gets the file's defaults, not the earlier strings.
    EngineStrings defaults(block_at(0));
    loaded.strings = defaults;
    // at indexes each section's name line, which its block follows: with N lines to a block, the
    // first name is at index N, its block runs from N+1 to 2N, and the next name is at 2N+1.
    for (size_t at = k_engine_string_count; at < lines.size(); at += 1 + k_engine_string_count) {
        // at is below lines.size(), so the subtraction cannot wrap; it counts the lines after the
        // name, and fewer than a block records the error and stops, leaving the file's defaults in
        // place.
        if (lines.size() - at - 1 < size_t(k_engine_string_count)) {
            loaded.error = ended_early(at + 1, lines.size());
            break;
        }
        // Names are compared without regard to case and the first match wins; later sections are
        // not checked, and section keeps the name as the file spells it.
        if (equals_ignore_case(lines[at], user_language)) {
            loaded.strings = EngineStrings(block_at(at + 1));
            loaded.section = lines[at];
            return loaded;
        }
    }
    // Reached with the file's defaults in place: either no section matched, with no error, or a
    // section was cut short.
    return loaded;
}

// Writes the layout load_engine_strings reads: every defaults line, then for each section its name
// line and its block, each line in UTF-8 and followed by CR LF.
std::string write_language_strings_file(const EngineStrings& defaults,
                                        const std::vector<std::pair<std::u16string, EngineStrings>>& sections) {
    std::string file;
    auto put = [&](std::u16string_view line) {
        // A line break inside a text would shift every later line by one and misplace all the
        // texts and section names after it, so such a line is refused by throwing.
        if (line.find_first_of(u"\r\n") != std::u16string_view::npos)
            throw std::invalid_argument("a language strings line cannot hold a line break: '" + to_utf8(line) + "'");
        file += to_utf8(line);
        file += "\r\n";
    };
    for (const std::u16string& line : defaults.lines()) put(line);
    for (const auto& [name, strings] : sections) {
        put(name);
        for (const std::u16string& line : strings.lines()) put(line);
    }
    return file;
}

// A single section named "German", the name language_name gives identifier 1031, holding the
// German block.
std::vector<std::pair<std::u16string, EngineStrings>> shipped_translations() {
    return {{u"German", from_block(k_german_block)}};
}

}  // namespace kv::language
