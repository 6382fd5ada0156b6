// The edits of "Edit XML File": update, add or delete elements found by a path of element
// names, and set or remove their attributes. Portable: the document edit works on the model,
// the file edit reaches the disk through XmlFiles.
#pragma once

#include "xml/node.h"
#include "xml/writer.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kv::xml {

enum class EditOperation { Update = 1, Add = 2, Delete = 3, RemoveAttributes = 4 };

struct XmlEdit {
    std::vector<std::u16string> path;  // element names from the root element down
    std::u16string text;               // element text; empty leaves the text alone
    std::vector<std::pair<std::u16string, std::u16string>> attributes;  // names and values
    EditOperation operation = EditOperation::Update;
    bool all_matches = false;
};

enum class EditOutcome {
    Save,          // save, formatting as asked
    SaveRootGone,  // the root element was deleted: save as it stands
    Leave,         // leave the file untouched
};

// Applies the edit to a loaded document.
EditOutcome apply_edit(Document& document, const XmlEdit& edit);

// The element path of the statement: names between backslashes, empty ones skipped.
std::vector<std::u16string> element_path(std::u16string_view text);

// Disk access for the file edit.
class XmlFiles {
public:
    virtual ~XmlFiles() = default;
    virtual std::optional<std::string> read(const std::u16string& path) = 0;
    virtual bool exists(const std::u16string& path) = 0;
    virtual bool write(const std::u16string& path, const std::string& bytes) = 0;
    virtual bool copy(const std::u16string& from, const std::u16string& to) = 0;
};

struct XmlFileEdit {
    std::u16string file;
    std::u16string new_encoding;  // the encoding a new document declares
    Layout layout = Layout::AsLoaded;
    bool preserve_space = false;
    bool backup = false;
    XmlEdit edit;
};

// Loads (or starts) the document, applies the edit and saves. A file that exists but cannot be
// read as XML is not overwritten with a new document: its content would be lost. Answers an
// error text (UTF-8) or empty.
std::string edit_xml_file(XmlFiles& files, const XmlFileEdit& request);

}  // namespace kv::xml
