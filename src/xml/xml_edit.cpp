/*
 * Carries out one edit on an XML document and, for the file form, the disk work around it.
 * apply_edit walks the element path from the document element, picking one same-named child at
 * each inner level. At the last level it deletes, appends or selects elements, and edit_element
 * then changes their text and attributes. edit_xml_file reads and parses an existing file (backing
 * it up first when asked), or starts a document that holds only an XML declaration. It applies the
 * edit and saves through XmlFiles unless the outcome is Leave. Failures come back as UTF-8 message
 * text, and an empty answer means no error.
 */
#include "xml/xml_edit.h"

#include "base/text.h"
#include "xml/encoding.h"
#include "xml/parser.h"

#include <algorithm>

namespace kv::xml {

namespace {

// The element's text with line feeds as CR LF, as the match test compares it.
std::u16string text_with_crlf(const Node& element) { return replace_all(element.text(), u"\n", u"\r\n"); }

// Same text and exactly the given attributes.
bool matches(const Node& element, const XmlEdit& edit) {
    // The model holds line feeds, so the element's text is compared with each one turned into CR
    // LF. The attribute count must be equal, so an element with any extra attribute, including an
    // xmlns declaration, fails the test.
    if (text_with_crlf(element) != edit.text || element.attributes().size() != edit.attributes.size()) return false;
    return std::all_of(edit.attributes.begin(), edit.attributes.end(), [&](auto const& entry) {
        const Node* a = element.attribute(entry.first);
        return a && a->value() == entry.second;
    });
}

// Children named `name`, from the last in document order to the first.
std::vector<Node*> named_children_last_first(const Node& parent, const std::u16string& name) {
    std::vector<Node*> out;
    for (Node* child : parent.child_elements())
        if (child->name() == name) out.push_back(child);
    // After reversing, front() is the last such child in document order and back() is the first.
    std::reverse(out.begin(), out.end());
    return out;
}

// Text is only set by Update and Add, and only when the edit gives non-empty text. Update changes
// attributes the element already has, and Add only creates missing ones, never overwriting.
// Example: Add with id=2 on <x id="1"/> leaves id="1". RemoveAttributes with no names clears every
// attribute.
void edit_element(Node& element, const XmlEdit& edit) {
    bool sets_text = edit.operation == EditOperation::Update || edit.operation == EditOperation::Add;
    if (sets_text && !edit.text.empty()) element.set_text(edit.text);
    if (edit.operation == EditOperation::RemoveAttributes && edit.attributes.empty()) element.clear_attributes();
    for (auto const& [name, value] : edit.attributes) {
        bool present = element.attribute(name) != nullptr;
        if (edit.operation == EditOperation::Update && present) element.set_attribute(name, value);
        if (edit.operation == EditOperation::Add && !present) element.set_attribute(name, value);
        if (edit.operation == EditOperation::RemoveAttributes) element.remove_attribute(name);
    }
}

}  // namespace

// Example: "\\a\\\\b\\" gives {a, b}.
std::vector<std::u16string> element_path(std::u16string_view text) {
    std::vector<std::u16string> names;
    for (std::u16string& name : split(text, u'\\'))
        if (!name.empty()) names.push_back(std::move(name));
    return names;
}

EditOutcome apply_edit(Document& document, const XmlEdit& edit) {
    // Returns Leave for an empty path.
    if (edit.path.empty()) return EditOutcome::Leave;
    Node& doc = *document.root;
    Node* root = doc.document_element();
    // When there is no document element, or it has another name, only Add goes on: it calls
    // replace_document_element with the path's first name. Every other operation leaves the file
    // untouched.
    if (!root || root->name() != edit.path.front()) {
        if (edit.operation != EditOperation::Add) return EditOutcome::Leave;
        root = &doc.replace_document_element(edit.path.front());
    }
    std::vector<Node*> selected;
    // For a one-name path, Delete removes the root itself and asks for an as-is save. The other
    // operations act on the root element.
    if (edit.path.size() == 1) {
        if (edit.operation == EditOperation::Delete) {
            doc.remove(*root);
            return EditOutcome::SaveRootGone;
        }
        selected.push_back(root);
    }
    Node* current = root;
    for (size_t level = 1; level < edit.path.size(); ++level) {
        const std::u16string& name = edit.path[level];
        std::vector<Node*> candidates = named_children_last_first(*current, name);
        if (level + 1 < edit.path.size()) {
            // Without all-matches the scan stops at the last such child; with it, it runs to the first.
            Node* next = candidates.empty() ? nullptr : edit.all_matches ? candidates.back() : candidates.front();
            if (!next) {
                // When an inner element is missing, an operation other than Add returns Save even
                // though nothing changed, so the file is still written with the requested layout.
                if (edit.operation != EditOperation::Add) return EditOutcome::Save;
                next = &current->append_element(name);
            }
            current = next;
            continue;
        }
        switch (edit.operation) {
        case EditOperation::Delete:
            // Candidates run last-first. Without all_matches, only the last child whose text and
            // attributes match exactly is removed. The vector holds its own pointers, so removing
            // nodes does not disturb the loop.
            for (Node* child : candidates) {
                if (!matches(*child, edit)) continue;
                current->remove(*child);
                if (!edit.all_matches) break;
            }
            return EditOutcome::Save;
        case EditOperation::Add:
            // With all_matches, an identical existing child means there is nothing to do.
            // Otherwise a new element is always appended, even when an identical one exists.
            if (edit.all_matches && std::any_of(candidates.begin(), candidates.end(), [&](Node* c) { return matches(*c, edit); }))
                return EditOutcome::Leave;
            selected.push_back(&current->append_element(name));
            break;
        case EditOperation::Update:
        case EditOperation::RemoveAttributes:
            // With all_matches, every same-named child is edited, matching or not. Otherwise only
            // the last one in document order is edited. With no candidate, nothing changes but
            // Save is still returned.
            if (edit.all_matches) selected = candidates;
            else if (!candidates.empty()) selected.push_back(candidates.front());
            break;
        }
    }
    for (Node* element : selected) edit_element(*element, edit);
    return EditOutcome::Save;
}

namespace {

// Counts up from 0 and returns the first candidate name that does not exist yet. The loop ends
// only when such a name is found.
std::u16string backup_name(XmlFiles& files, const std::u16string& file) {
    for (int n = 0;; ++n) {
        std::u16string candidate = file + u".backup. " + from_utf8(std::to_string(n));
        if (!files.exists(candidate)) return candidate;
    }
}

Document new_document(const std::u16string& encoding) {
    Document document;
    // A declaration must name an encoding the file is then written in, or the file could not
    // be read back; an unknown name falls back to UTF-8.
    std::u16string declared = canonical_encoding(encoding) ? encoding : u"UTF-8";
    // The document has no element yet. A new file can therefore only be given content by Add,
    // because every other operation returns Leave and nothing is written.
    document.root->append(std::make_unique<Node>(NodeType::ProcessingInstruction, u"xml",
                                                 u"version=\"1.0\" encoding=\"" + declared + u"\""));
    return document;
}

}  // namespace

std::string edit_xml_file(XmlFiles& files, const XmlFileEdit& request) {
    Document document;
    if (files.exists(request.file)) {
        auto bytes = files.read(request.file);
        if (!bytes) return "cannot read '" + to_utf8(request.file) + "'";
        // The backup is made before parsing. A file that is not well-formed, or an edit that ends
        // in Leave, still leaves a backup behind.
        if (request.backup && !files.copy(request.file, backup_name(files, request.file)))
            return "cannot back up '" + to_utf8(request.file) + "'";
        ParseResult loaded = parse(*bytes);
        if (!loaded.ok()) return "'" + to_utf8(request.file) + "' is not well-formed XML: " + loaded.error;
        document = std::move(loaded.document);
    } else {
        document = new_document(request.new_encoding);
    }
    EditOutcome outcome = apply_edit(document, request.edit);
    // Leave writes nothing and reports no error.
    if (outcome == EditOutcome::Leave) return {};
    // Reformatting without preserved whitespace starts from the elements alone; a deleted root
    // leaves nothing to reformat.
    bool keep = request.preserve_space || outcome == EditOutcome::SaveRootGone;
    // The Whitespace choice only matters for the Flat and Indented layouts.
    std::string bytes = save(document, request.layout, keep ? Whitespace::Keep : Whitespace::Drop);
    if (!files.write(request.file, bytes)) return "cannot write '" + to_utf8(request.file) + "'";
    return {};
}

}  // namespace kv::xml
