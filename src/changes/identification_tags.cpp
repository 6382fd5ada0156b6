/*
 * Builds software identification tag files and places them beside the installed product.
 * tag_content assembles a fixed XML document from escaped product values and four version parts,
 * then encodes it as UTF-8 with CR LF line ends. register_tags writes the same content into the
 * product folder and into a folder named after the registration id under common application data.
 * remove_tags deletes both files and then prunes the folders. Both functions do nothing when the
 * registration id is empty.
 */
#include "changes/identification_tags.h"

#include "base/numbers.h"
#include "base/paths.h"
#include "base/text.h"
#include "changes/uninstall_registration.h"

namespace kv::changes {

namespace {

// Replaces the five XML special characters. For example, "R&D <x>" becomes "R&amp;D &lt;x&gt;".
std::u16string xml_escaped(std::u16string_view text) {
    std::u16string out;
    for (char16_t c : text) {
        switch (c) {
        case u'&': out += u"&amp;"; break;
        case u'<': out += u"&lt;"; break;
        case u'>': out += u"&gt;"; break;
        case u'"': out += u"&quot;"; break;
        case u'\'': out += u"&apos;"; break;
        default: out += c;
        }
    }
    return out;
}

std::u16string common_folder(const TaggedProduct& product, LifecycleSystem& system) {
    std::u16string root = system.common_app_data_folder();
    if (root.empty()) return {};
    // An unknown root gives an empty folder, which register_tags treats as a failure.
    return with_backslash(root) + safe_file_name(product.registration_id) + u"\\";
}

}  // namespace

std::u16string safe_file_name(std::u16string_view name) {
    std::u16string out;
    for (char16_t c : name) {
        // Characters below 0x20 and the nine reserved characters each become "_".
        bool refused = c < 0x20 || std::u16string_view(u"<>:\"/\\|?*").find(c) != std::u16string_view::npos;
        out += refused ? u'_' : c;
    }
    while (!out.empty() && (out.back() == u'.' || out.back() == u' ')) out.pop_back();
    return out.empty() ? u"_" : out;
}

std::u16string tag_file_name(const TaggedProduct& product) {
    return safe_file_name(product.registration_id) + u"_" + safe_file_name(product.title) + u".swidtag";
}

std::string tag_content(const TaggedProduct& p) {
    std::u16string id = xml_escaped(p.registration_id), title = xml_escaped(p.title), company = xml_escaped(p.company);
    // Four version parts are indexed below as major, minor, build and review.
    std::vector<uint32_t> version = version_numbers(p.version, 4);
    auto number = [&](size_t i) { return to_text(version[i]); };
    std::u16string lines[] = {
        u"<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>",
        u"<swid:software_identification_tag xmlns:ds=\"http://www.w3.org/2000/09/xmldsig#\" "
        u"xmlns:swid=\"http://www.iso.org/iso/19770/-2/2008/schema.xsd\" "
        u"xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
        u"xsi:schemaLocation=\"http://www.iso.org/iso/19770/-2/2008/schema.xsd software_identification_tag.xsd\">",
        u"  <swid:entitlement_required_indicator>" + std::u16string(p.entitlement_required ? u"true" : u"false") +
            u"</swid:entitlement_required_indicator>",
        u"  <swid:product_title>" + title + u"</swid:product_title>",
        u"  <swid:product_version>",
        u"    <swid:name>" + xml_escaped(p.version) + u"</swid:name>",
        u"    <swid:numeric>",
        u"      <swid:major>" + number(0) + u"</swid:major>",
        u"      <swid:minor>" + number(1) + u"</swid:minor>",
        u"      <swid:build>" + number(2) + u"</swid:build>",
        u"      <swid:review>" + number(3) + u"</swid:review>",
        u"    </swid:numeric>",
        u"  </swid:product_version>",
        u"  <swid:software_creator>",
        u"    <swid:name>" + company + u"</swid:name>",
        u"    <swid:regid>" + id + u"</swid:regid>",
        u"  </swid:software_creator>",
        u"  <swid:software_licensor>",
        u"    <swid:name>" + company + u"</swid:name>",
        u"    <swid:regid>" + id + u"</swid:regid>",
        u"  </swid:software_licensor>",
        u"  <swid:software_id>",
        u"    <swid:unique_id>" + title + u"</swid:unique_id>",
        u"    <swid:tag_creator_regid>" + id + u"</swid:tag_creator_regid>",
        u"  </swid:software_id>",
        u"  <swid:tag_creator>",
        u"    <swid:name>" + company + u"</swid:name>",
        u"    <swid:regid>" + id + u"</swid:regid>",
        u"  </swid:tag_creator>",
        u"</swid:software_identification_tag>",
    };
    std::string out;
    // Every line ends in CR LF, the last one included.
    for (const std::u16string& line : lines) out += to_utf8(line) + "\r\n";
    return out;
}

void register_tags(const TaggedProduct& product, LifecycleSystem& system) {
    if (product.registration_id.empty()) return;
    // Both folders are made before anything is written, so a failure leaves neither tag written.
    std::u16string folders[] = {with_backslash(product.product_folder), common_folder(product, system)};
    for (const std::u16string& folder : folders)
        if (folder.empty() || !system.create_folders(folder)) return;
    std::string content = tag_content(product);
    // The tag is written to both folders; this code does not check either write.
    for (const std::u16string& folder : folders) system.write(folder + tag_file_name(product), content);
}

void remove_tags(const TaggedProduct& product, LifecycleSystem& system) {
    if (product.registration_id.empty()) return;
    std::u16string common = common_folder(product, system);
    std::u16string product_folder = with_backslash(product.product_folder);
    // Files are deleted from the product folder first. The folders are then removed common folder
    // first, and a folder that still holds files stays.
    for (const std::u16string& folder : {product_folder, common})
        if (!folder.empty()) system.delete_file(folder + tag_file_name(product));
    for (const std::u16string& folder : {common, product_folder})
        if (!folder.empty() && system.folder_exists(folder)) system.remove_empty_folder(folder);
}

}  // namespace kv::changes
