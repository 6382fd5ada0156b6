// Shortcuts through the shell's link object, and the properties the shortcut extras put on them.
#include "changes/native/win32/handles.h"
#include "changes/native/win32/windows_native_system.h"

#include "base/win32/wide.h"

#include <objbase.h>
#include <propkey.h>
#include <propvarutil.h>
#include <shlguid.h>
#include <shlobj.h>
#include <shobjidl.h>

namespace kv::changes::native::win32 {

using kv::win32::wide;

namespace {

// The format identifier of the System.AppUserModel properties.
constexpr GUID k_app_user_model = {0x9F4C2855, 0x9F79, 0x4B39, {0xA8, 0xD0, 0xE1, 0xD4, 0x2D, 0xE1, 0xD5, 0xF3}};

// Any SUCCEEDED value, S_FALSE included, is success; a failure keeps the HRESULT bits as the error
// number and looks its text up as a system message code.
Status com_status(HRESULT result) {
    if (SUCCEEDED(result)) return Status::success();
    return Status::error(uint32_t(result), kv::win32::system_message(DWORD(result)));
}

// Mode 1 gives maximized, 2 minimized without activation; every other value, zero and negatives
// included, gives a normal window.
int show_command(int mode) {
    if (mode == 1) return SW_SHOWMAXIMIZED;
    if (mode == 2) return SW_SHOWMINNOACTIVE;
    return SW_SHOWNORMAL;
}

// Sets one property in the link's property store and commits it.
HRESULT set_property(IShellLinkW* link, DWORD id, PROPVARIANT& value) {
    // value is cleared on every path, even when QueryInterface fails, so the caller hands over its
    // contents and must not clear it again.
    ComPtr<IPropertyStore> store;
    HRESULT result = link->QueryInterface(IID_IPropertyStore, store.out_void());
    if (SUCCEEDED(result)) result = store->SetValue(PROPERTYKEY{k_app_user_model, id}, value);
    if (SUCCEEDED(result)) result = store->Commit();
    PropVariantClear(&value);
    return result;
}

HRESULT apply_property(IShellLinkW* link, LinkProperty property, std::u16string_view text, uint32_t number) {
    PROPVARIANT value;
    PropVariantInit(&value);
    switch (property) {
        // Only TRUE is ever written: these cases set the flag and cannot clear it.
        case LinkProperty::PreventPinning: InitPropVariantFromBoolean(TRUE, &value); return set_property(link, 9, value);
        // number goes in unchanged; pin passes 0 to pin and 2 to unpin.
        case LinkProperty::StartPinOption: InitPropVariantFromUInt32(number, &value); return set_property(link, 12, value);
        case LinkProperty::ExcludeFromShowInNewInstall:
            InitPropVariantFromBoolean(TRUE, &value);
            return set_property(link, 8, value);
        case LinkProperty::AppUserModelId: {
            // InitPropVariantFromString makes its own copy, so the temporary wide string may end
            // with this statement; on failure set_property is not called.
            HRESULT result = InitPropVariantFromString(wide(text).c_str(), &value);
            return SUCCEEDED(result) ? set_property(link, 5, value) : result;
        }
        // Not a property-store value: the link's data flags are read and SLDF_RUNAS_USER is ORed
        // in, keeping every other flag set.
        case LinkProperty::RunAsAdministrator: {
            ComPtr<IShellLinkDataList> data;
            HRESULT result = link->QueryInterface(IID_IShellLinkDataList, data.out_void());
            DWORD flags = 0;
            if (SUCCEEDED(result)) result = data->GetFlags(&flags);
            if (SUCCEEDED(result)) result = data->SetFlags(flags | SLDF_RUNAS_USER);
            return result;
        }
    }
    // Reached only for a value outside the enum's listed cases.
    return E_INVALIDARG;
}

}  // namespace

// Each step runs only while the previous ones succeeded, so the first failing HRESULT is the one
// reported and nothing is saved after a failure.
Status WindowsNativeSystem::create_shell_link(const ShellLink& link) {
    ComScope com;
    ComPtr<IShellLinkW> object;
    HRESULT result = CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW, object.out_void());
    if (SUCCEEDED(result)) result = object->SetPath(wide(link.target).c_str());
    if (SUCCEEDED(result)) result = object->SetWorkingDirectory(wide(link.working_folder).c_str());
    if (SUCCEEDED(result)) result = object->SetArguments(wide(link.arguments).c_str());
    if (SUCCEEDED(result)) result = object->SetDescription(wide(link.description).c_str());
    if (SUCCEEDED(result)) result = object->SetShowCmd(show_command(link.show_command));
    // Without an icon file no icon location is set.
    if (SUCCEEDED(result) && !link.icon_file.empty())
        result = object->SetIconLocation(wide(link.icon_file).c_str(), link.icon_index);
    ComPtr<IPersistFile> file;
    if (SUCCEEDED(result)) result = object->QueryInterface(IID_IPersistFile, file.out_void());
    if (SUCCEEDED(result)) result = file->Save(wide(link.link_file).c_str(), TRUE);
    return com_status(result);
}

// The path is converted once so that Load and Save name the same file; a missing or unreadable
// link fails at Load and nothing is written.
Status WindowsNativeSystem::set_link_property(std::u16string_view link_file, LinkProperty property,
                                              std::u16string_view text, uint32_t number) {
    ComScope com;
    ComPtr<IShellLinkW> object;
    ComPtr<IPersistFile> file;
    std::wstring path = wide(link_file);
    HRESULT result = CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW, object.out_void());
    if (SUCCEEDED(result)) result = object->QueryInterface(IID_IPersistFile, file.out_void());
    if (SUCCEEDED(result)) result = file->Load(path.c_str(), STGM_READWRITE);
    if (SUCCEEDED(result)) result = apply_property(object.get(), property, text, number);
    if (SUCCEEDED(result)) result = file->Save(path.c_str(), TRUE);
    return com_status(result);
}

// The Start screen pin is a link property. Windows offers programs no verb to pin to the
// taskbar or the Start menu any more, so those places are left to the user.
bool WindowsNativeSystem::pin(std::u16string_view link_file, PinPlace place, PinAction action, std::u16string_view) {
    // Places other than the Start screen return false without opening the link.
    if (place != PinPlace::StartScreen) return false;
    // Pin writes 0 and Unpin writes 2 as the Start pin option; the Status is reduced to a bool.
    return set_link_property(link_file, LinkProperty::StartPinOption, {}, action == PinAction::Pin ? 0 : 2).ok();
}

}  // namespace kv::changes::native::win32
