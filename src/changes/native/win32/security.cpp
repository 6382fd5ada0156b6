// The permission override: take a file or key over for the change, give it back afterwards.
#include "changes/native/win32/handles.h"
#include "changes/native/win32/registry_access.h"
#include "changes/native/win32/windows_native_system.h"

#include "base/win32/wide.h"

#include <aclapi.h>

#include <vector>

namespace kv::changes::native::win32 {

using kv::win32::wide;

namespace {

// The owner and the access list are always read and restored together.
constexpr SECURITY_INFORMATION k_owner_and_access = OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION;

// The owner and access list of one object, inside the descriptor that holds both.
class WindowsSavedSecurity : public SavedSecurity {
public:
    // owner and access point into this descriptor's memory, so they are valid only while the
    // object holds it.
    LocalMemory descriptor;
    PSID owner = nullptr;
    PACL access = nullptr;
};

// Taking ownership of what the account does not own needs these privileges enabled.
void enable_privileges() {
    // Runs once per process; a privilege the account lacks is simply not enabled and nothing is
    // reported, so a later ownership call fails with its own code instead.
    static const bool enabled = [] {
        HANDLE raw = nullptr;
        if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &raw)) return false;
        FileHandle token(raw);
        // Each privilege is adjusted on its own so a missing one does not keep the other from
        // being enabled; SE_RESTORE_NAME is what lets restore_security set an owner other than the
        // account.
        for (const wchar_t* name : {SE_TAKE_OWNERSHIP_NAME, SE_RESTORE_NAME}) {
            TOKEN_PRIVILEGES privileges{};
            privileges.PrivilegeCount = 1;
            privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
            if (LookupPrivilegeValueW(nullptr, name, &privileges.Privileges[0].Luid))
                AdjustTokenPrivileges(token.get(), FALSE, &privileges, 0, nullptr, nullptr);
        }
        return true;
    }();
    (void)enabled;
}

// The account the engine runs as.
std::vector<BYTE> current_user() {
    HANDLE raw = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &raw)) return {};
    FileHandle token(raw);
    DWORD size = 0;
    // The first call only learns the size and fails by design; a size of zero means that query
    // itself failed.
    GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size);
    std::vector<BYTE> buffer(size);
    if (size == 0 || !GetTokenInformation(token.get(), TokenUser, buffer.data(), size, &size)) return {};
    return buffer;
}

// The SID points into `token_user`, which must outlive every use of it.
PSID user_sid(std::vector<BYTE>& token_user) { return reinterpret_cast<TOKEN_USER*>(token_user.data())->User.Sid; }

// Reads or writes the security of an object; a key is opened in its view for the call.
class SecurityTarget {
public:
    // Only a key needs opening, with just the access the caller asks for; a file is addressed by
    // its path in each call. The object is held by reference and must outlive the target.
    SecurityTarget(const SecuredObject& object, REGSAM access) : m_object(object) {
        if (object.type == SecuredObject::Type::RegistryKey)
            m_status = m_key.open(object.key, access, OpenedKey::Disposition::Open);
    }
    Status read(WindowsSavedSecurity& saved) {
        if (!m_status.ok()) return m_status;
        // The descriptor receives one allocation; owner and access are set to point inside it.
        DWORD result = is_key() ? GetSecurityInfo(m_key.get(), SE_REGISTRY_KEY, k_owner_and_access, &saved.owner, nullptr,
                                                  &saved.access, nullptr, saved.descriptor.out<void>())
                                : GetNamedSecurityInfoW(wide(m_object.file).c_str(), SE_FILE_OBJECT, k_owner_and_access,
                                                        &saved.owner, nullptr, &saved.access, nullptr,
                                                        saved.descriptor.out<void>());
        return status_of(LSTATUS(result));
    }
    Status write(SECURITY_INFORMATION what, PSID owner, PACL access) {
        if (!m_status.ok()) return m_status;
        // Parts not named in `what` are ignored, so nullptr for them leaves them as they are.
        DWORD result = is_key() ? SetSecurityInfo(m_key.get(), SE_REGISTRY_KEY, what, owner, nullptr, access, nullptr)
                                : SetNamedSecurityInfoW(wide(m_object.file).data(), SE_FILE_OBJECT, what, owner, nullptr,
                                                        access, nullptr);
        return status_of(LSTATUS(result));
    }

private:
    bool is_key() const { return m_object.type == SecuredObject::Type::RegistryKey; }
    const SecuredObject& m_object;
    OpenedKey m_key;
    Status m_status;
};

}  // namespace

SecurityRead WindowsNativeSystem::read_security(const SecuredObject& object) {
    auto saved = std::make_unique<WindowsSavedSecurity>();
    SecurityTarget target(object, READ_CONTROL);
    Status status = target.read(*saved);
    // On failure no saved state is returned, so there is nothing to restore later.
    if (!status.ok()) return {status, nullptr};
    return {status, std::move(saved)};
}

Status WindowsNativeSystem::take_over(const SecuredObject& object, TakeOver how) {
    enable_privileges();
    std::vector<BYTE> token_user = current_user();
    // Without the account's SID nothing can be taken over.
    if (token_user.empty()) return last_error();
    PSID user = user_sid(token_user);
    {
        // Ownership comes first: WRITE_OWNER is granted through the take-ownership privilege even
        // when the access list allows nothing. The block closes this key handle before the next
        // open.
        SecurityTarget target(object, WRITE_OWNER);
        Status owned = target.write(OWNER_SECURITY_INFORMATION, user, nullptr);
        if (!owned.ok() || how == TakeOver::OwnershipOnly) return owned;
    }
    // As the owner the account may now change the access list: add full access for itself.
    WindowsSavedSecurity current;
    // A new open is needed: as owner the account may now read and write the access list, which the
    // first handle was not opened for.
    SecurityTarget reader(object, READ_CONTROL);
    Status status = reader.read(current);
    if (!status.ok()) return status;
    EXPLICIT_ACCESSW grant{};
    grant.grfAccessPermissions = GENERIC_ALL;
    grant.grfAccessMode = GRANT_ACCESS;
    // NO_INHERITANCE limits the grant to this object; children keep their own lists.
    grant.grfInheritance = NO_INHERITANCE;
    grant.Trustee.TrusteeForm = TRUSTEE_IS_SID;
    grant.Trustee.TrusteeType = TRUSTEE_IS_USER;
    grant.Trustee.ptstrName = static_cast<LPWSTR>(user);
    LocalMemory merged;
    // SetEntriesInAclW builds a new list from the current one plus the grant; a missing current
    // list gives a list holding only the grant. The new list is owned by `merged`.
    DWORD result = SetEntriesInAclW(1, &grant, current.access, merged.out<ACL>());
    if (result != ERROR_SUCCESS) return status_of(LSTATUS(result));
    SecurityTarget writer(object, WRITE_DAC);
    return writer.write(DACL_SECURITY_INFORMATION, nullptr, static_cast<PACL>(merged.get()));
}

Status WindowsNativeSystem::restore_security(const SecuredObject& object, const SavedSecurity& saved) {
    // The saved state must come from read_security; any other SavedSecurity makes the reference
    // cast throw std::bad_cast.
    const auto& windows = dynamic_cast<const WindowsSavedSecurity&>(saved);
    enable_privileges();
    SecurityTarget target(object, WRITE_OWNER | WRITE_DAC);
    // Owner and access list go back in one call, both from the descriptor read before the
    // take-over.
    return target.write(k_owner_and_access, windows.owner, windows.access);
}

}  // namespace kv::changes::native::win32
