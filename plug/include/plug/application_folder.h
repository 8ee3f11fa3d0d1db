// Where an executable finds its application folder (dll/, PlugDll/, the filter modules and
// sys/soft/Pictavo/). Two layouts:
//   - the application folder itself (build/app/): the executable lies in it;
//   - an installation under a prefix: the executable in <prefix>/bin/, the application folder in
//     <prefix>/lib/pictavo/ (its sys/soft/Pictavo a link to <prefix>/share/pictavo).
// The executable's own folder wins whenever it holds dll/ or PlugDll/, so an application folder
// that was copied or moved anywhere keeps working. Any thread.
#pragma once

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <string>

namespace pictavo {

// The folder of the running executable (links resolved), ending with '/'; "./" when unknown.
inline std::string executableFolder() {
    char path[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0)
        return "./";
    path[n] = 0;
    const std::string s(path);
    return s.substr(0, s.rfind('/') + 1);
}

// The application folder for an executable in executableDir (ending with '/'); the result ends
// with '/'.
inline std::string applicationFolderFor(const std::string& executableDir) {
    const auto isFolder = [](const std::string& p) {
        struct stat st;
        return stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    };
    if (isFolder(executableDir + "dll") || isFolder(executableDir + "PlugDll"))
        return executableDir;
    const std::string installed = executableDir + "../lib/pictavo/";
    if (isFolder(installed + "dll") || isFolder(installed + "PlugDll")) {
        char resolved[PATH_MAX];
        return realpath(installed.c_str(), resolved) ? std::string(resolved) + '/' : installed;
    }
    return executableDir;
}

} // namespace pictavo
