// Loads the modules of an application folder as the launcher does, for programs that run the main
// window plug-in without the launcher (tests, the snapshot tool, the benchmark): every "*.so" of
// dll/ and then of PlugDll/, each folder in name order, kept loaded until the process ends.
// Returns the names that could not be loaded, with the loader's reason. One thread.
#pragma once

#include <algorithm>
#include <dirent.h>
#include <dlfcn.h>
#include <string>
#include <vector>

inline std::vector<std::string> loadApplicationModules(const std::string& applicationFolder) {
    std::vector<std::string> failures;
    for (const char* sub : {"/dll/", "/PlugDll/"}) {
        const std::string folder = applicationFolder + sub;
        std::vector<std::string> names;
        if (DIR* dir = opendir(folder.c_str())) {
            while (dirent* e = readdir(dir)) {
                const std::string n = e->d_name;
                if (n.size() > 3 && n.compare(n.size() - 3, 3, ".so") == 0)
                    names.push_back(n);
            }
            closedir(dir);
        }
        std::sort(names.begin(), names.end());
        for (const auto& n : names)
            if (!dlopen((folder + n).c_str(), RTLD_NOW | RTLD_LOCAL))
                failures.push_back(n + ": " + dlerror());
    }
    return failures;
}
