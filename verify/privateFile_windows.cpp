#include "privateFile.h"

#include <windows.h>

namespace private_file {

namespace {

    std::wstring wide(const std::string &utf8)
    {
        const int size = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), nullptr, 0);
        std::wstring text(std::size_t(size), L'\0');
        MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), text.data(), size);
        return text;
    }

    // The profile's folders are the user's own (their ACLs); what is refused is a link (a
    // reparse point) in place of the file, and what is not a file.
    std::string problemOf(DWORD attributes)
    {
        if (attributes & FILE_ATTRIBUTE_REPARSE_POINT)
            return "a link; the journal must be a file of its own";
        if (attributes & FILE_ATTRIBUTE_DIRECTORY)
            return "not a plain file";
        return {};
    }

} // namespace

std::string makeFolder(const std::string &folder)
{
    std::string path;
    for (std::size_t i = 0; i <= folder.size(); ++i) {
        if (i < folder.size() && folder[i] != '/' && folder[i] != '\\')
            continue;
        path = folder.substr(0, i);
        if (path.empty() || path.back() == ':')
            continue;
        if (!CreateDirectoryW(wide(path).c_str(), nullptr)
            && GetLastError() != ERROR_ALREADY_EXISTS)
            return "cannot create the folder " + path;
    }
    return {};
}

std::string claim(const std::string &path)
{
    const DWORD attributes = GetFileAttributesW(wide(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return {}; // SQLite creates it
    return problemOf(attributes);
}

std::string checkIfThere(const std::string &path)
{
    const DWORD attributes = GetFileAttributesW(wide(path).c_str());
    return attributes == INVALID_FILE_ATTRIBUTES ? std::string() : problemOf(attributes);
}

} // namespace private_file
