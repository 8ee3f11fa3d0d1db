// The launcher: loads every module of "dll/" and then "PlugDll/" beside the executable, starts the
// main window plug-in "PictavoMui" and, when it returns, unloads the modules in reverse order.
// The command line is handed to the main window (pictavo [--quit-after-start] [FILE.ptprj]); --help
// and --version are answered here, before anything is loaded, so they need no display. The modules
// are found beside the executable or, when it is installed in <prefix>/bin, in <prefix>/lib/pictavo
// (plug/application_folder.h). One thread.
#include <dirent.h>
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "main_window/i_pictavo_mui.h"
#include "plug/application_folder.h"
#include "plug/plug.h"
#include "plug/plug_auto_ptr.h"

namespace {

constexpr const char* kProductTitle = "Pictavo";
constexpr const char* kMainPlugin = "PictavoMui";

// Kept in step with the manual page pictavo(1); a test compares the two.
constexpr const char* kUsage =
    "Usage: pictavo [OPTION]... [PROJECT.ptprj]\n"
    "Arrange pictures, video clips, music and captions into a movie.\n"
    "\n"
    "  PROJECT.ptprj        open this project at start (else a new project)\n"
    "  --quit-after-start   close the window as soon as it has opened (and the project loaded),\n"
    "                       as a check that the program starts; exits 0 when it did\n"
    "  -h, --help           show this help and exit\n"
    "  --version            show the version and exit\n"
    "\n"
    "Qt's own options (-platform, -style, ...) are accepted too.\n";

bool hasModuleSuffix(const std::string& name) {
    if (name.size() < 3)
        return false;
    std::string tail = name.substr(name.size() - 3);
    std::transform(tail.begin(), tail.end(), tail.begin(), [](unsigned char c) { return std::tolower(c); });
    return tail == ".so";
}

// Loads the modules of one folder (no subfolders), sorted by name so the order is stable. A module
// that cannot be loaded is skipped without a message; a missing folder loads nothing.
void loadModules(const std::string& folder, std::vector<void*>& modules) {
    DIR* dir = opendir(folder.c_str());
    if (!dir)
        return;
    std::vector<std::string> names;
    while (dirent* e = readdir(dir)) {
        std::string name = e->d_name;
        struct stat st;
        if (hasModuleSuffix(name) && stat((folder + name).c_str(), &st) == 0 && S_ISREG(st.st_mode))
            names.push_back(name);
    }
    closedir(dir);
    std::sort(names.begin(), names.end());
    for (const auto& name : names)
        if (void* handle = dlopen((folder + name).c_str(), RTLD_NOW | RTLD_LOCAL))
            modules.push_back(handle);
}

void unloadModules(std::vector<void*>& modules) {
    for (auto it = modules.rbegin(); it != modules.rend(); ++it)
        dlclose(*it);
    modules.clear();
}

} // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--help" || a == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (a == "--version") {
            std::printf("pictavo %s\n", PICTAVO_VERSION);
            return 0;
        }
    }
    const std::string appFolder = pictavo::applicationFolderFor(pictavo::executableFolder());
    std::vector<void*> modules;
    loadModules(appFolder + "dll/", modules);
    loadModules(appFolder + "PlugDll/", modules);

    int exitCode = 0;
    {
        PlugPtr<I_PictavoMui> mui;
        *mui.fill() = static_cast<I_PictavoMui*>(Plug::CreatePlug(kMainPlugin));
        if (mui) {
            const std::string icon = appFolder + "sys/soft/" + kProductTitle + "/pictavo.png";
            mui->SetArguments(argc, argv);
            mui->Run(access(icon.c_str(), R_OK) == 0 ? icon.c_str() : nullptr, kProductTitle);
        } else {
            std::fprintf(stderr, "pictavo: the main window plug-in \"%s\" could not be created; is %sPlugDll/ complete?\n",
                         kMainPlugin, appFolder.c_str());
            exitCode = 1;
        }
    }
    unloadModules(modules);
    return exitCode;
}
