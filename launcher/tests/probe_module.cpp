// A module for the launcher tests: logs its loading and unloading, named by its own file name, to
// the file named by PICTAVO_PROBE_LOG. Built with PROBE_MUI it also publishes "PictavoMui".
#include <dlfcn.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "main_window/i_pictavo_mui.h"

namespace {

void logLine(const std::string& text) {
    const char* path = std::getenv("PICTAVO_PROBE_LOG");
    if (!path)
        return;
    if (FILE* f = std::fopen(path, "a")) {
        std::fprintf(f, "%s\n", text.c_str());
        std::fclose(f);
    }
}

std::string ownName() {
    Dl_info info{};
    if (!dladdr(reinterpret_cast<void*>(&logLine), &info) || !info.dli_fname)
        return "?";
    const char* slash = std::strrchr(info.dli_fname, '/');
    return slash ? slash + 1 : info.dli_fname;
}

struct LoadProbe {
    LoadProbe() { logLine("load " + ownName()); }
    ~LoadProbe() { logLine("unload " + ownName()); }
} g_probe;

#ifdef PROBE_MUI
class ProbeMui : public I_PictavoMui {
public:
    bool InitInstance() override { return true; }
    int32_t AddRef() override { return ++m_refs; }
    void Release() override {
        if (--m_refs == 0) {
            logLine("release");
            delete this;
        }
    }
    bool Reserved() override { return true; }
    bool Run(const char* icon, const char* title) override {
        logLine(std::string("run ") + title + (icon ? " icon" : " no-icon"));
        return true;
    }
    bool SetArguments(int32_t argc, char**) override {
        // snprintf, not std::to_string: its digit table is a unique symbol that would keep the
        // module from unloading.
        char line[32];
        std::snprintf(line, sizeof line, "arguments %d", argc);
        logLine(line);
        return true;
    }
    virtual ~ProbeMui() = default;

private:
    std::atomic<int32_t> m_refs{1};
};
PLUG_REGISTER(ProbeMui, "PictavoMui");
#endif

} // namespace
