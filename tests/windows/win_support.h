// What the Windows tests ask of the system directly, beside the code under
// test: handles held the way another program holds them, attributes and
// access control lists.
#pragma once

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <QDir>
#include <QString>

#include <aclapi.h>
#include <sddl.h>
#include <windows.h>

#include <string>
#include <utility>

#include <ostream>

// gtest shows strings as text rather than as arrays of characters.
inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

namespace vantrel::test {

inline std::wstring wide(const QString& path) {
    return QDir::toNativeSeparators(path).toStdWString();
}

// The file held open as another program holds it, for as long as this
// lives: the running game keeps its executable open for reading with read
// sharing only.
class HeldOpen {
public:
    HeldOpen(const QString& path, DWORD access, DWORD share)
        : m_handle(::CreateFileW(wide(path).c_str(), access, share, nullptr, OPEN_EXISTING,
                                 FILE_ATTRIBUTE_NORMAL, nullptr)) {}
    ~HeldOpen() { release(); }
    HeldOpen(const HeldOpen&) = delete;
    HeldOpen& operator=(const HeldOpen&) = delete;

    bool valid() const { return m_handle != INVALID_HANDLE_VALUE; }
    void release() {
        if (valid()) {
            ::CloseHandle(std::exchange(m_handle, INVALID_HANDLE_VALUE));
        }
    }

private:
    HANDLE m_handle;
};

inline DWORD attributesOf(const QString& path) {
    return ::GetFileAttributesW(wide(path).c_str());
}

inline bool setAttributes(const QString& path, DWORD attributes) {
    return ::SetFileAttributesW(wide(path).c_str(), attributes) != 0;
}

// The file's discretionary access control list in the system's string form
// (SDDL), as the system reports it back.
inline QString daclOf(const QString& path) {
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (::GetNamedSecurityInfoW(wide(path).c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION,
                                nullptr, nullptr, nullptr, nullptr, &descriptor) != ERROR_SUCCESS) {
        return QStringLiteral("<unreadable>");
    }
    LPWSTR text = nullptr;
    const bool converted = ::ConvertSecurityDescriptorToStringSecurityDescriptorW(
        descriptor, SDDL_REVISION_1, DACL_SECURITY_INFORMATION, &text, nullptr);
    const QString dacl = converted ? QString::fromWCharArray(text) : QStringLiteral("<none>");
    ::LocalFree(text);
    ::LocalFree(descriptor);
    return dacl;
}

inline bool setDacl(const QString& path, const wchar_t* sddl) {
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl, SDDL_REVISION_1, &descriptor,
                                                                nullptr)) {
        return false;
    }
    const bool set =
        ::SetFileSecurityW(wide(path).c_str(), DACL_SECURITY_INFORMATION, descriptor) != 0;
    ::LocalFree(descriptor);
    return set;
}

} // namespace vantrel::test
