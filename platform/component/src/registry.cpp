/*
 * Keeps a per-user text registry that maps class ids to shared modules, and loads those modules to
 * hand out class factories. Every registry write goes through modifyFile, which locks, rereads,
 * edits and replaces the file in one step. Each process also keeps g_view, so its own
 * registrations and removals win over the file for as long as it runs. getClassObject looks first
 * at factories registered inside the process, then at g_view and the file, then loads the module
 * with dlopen and calls its DllGetClassObject. Errors come back as HRESULTs, with a per-thread
 * text readable through lastComponentError.
 */
#include "component/registry.h"

#include "component/text.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <pwd.h>
#include <sstream>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace pt {
namespace {

using GetClassObjectFn = HRESULT (*)(const CLSID*, const IID*, void**);
using CanUnloadNowFn = HRESULT (*)();
using RegisterFn = HRESULT (*)();

// Thread-local, so one thread never sees or overwrites another's error text; successful
// registration and lookup calls clear it with setError({}).
thread_local std::string t_lastError;

void setError(std::string text) { t_lastError = std::move(text); }

std::mutex g_pathMutex;
// Empty means registryPath builds the default per-user location instead.
std::string g_pathOverride;

// The process's view of the registry: each class as it was first read here, or as this process
// registered it itself (also when the file could not be written). Another process rewriting the
// file later changes nothing for this one; an application's own filters stay its own.
std::mutex g_viewMutex;
std::map<GUID, std::optional<ClassRegistration>> g_view; // nullopt: removed by this process

// Both entry points stay null when the module does not export them; getClassObject and
// unloadIfUnusedLocked check for that.
struct LoadedModule {
    void* handle = nullptr;
    GetClassObjectFn getClassObject = nullptr;
    CanUnloadNowFn canUnloadNow = nullptr;
};

// Loaded modules by canonical path, and the classes served from inside the process.
std::mutex g_modulesMutex;
// Keyed by the string passed to loadModuleLocked, so one module reached under two spellings would
// be loaded twice unless the callers canonicalize the path first.
std::map<std::string, LoadedModule> g_modules;
std::map<GUID, ComPtr<IClassFactory>> g_localClasses;

// weakly_canonical resolves symlinks and ".." for the part of the path that exists; on any
// filesystem error the input comes back unchanged rather than empty.
std::string canonicalModulePath(const std::string& path) {
    std::error_code ec;
    fs::path p = fs::weakly_canonical(fs::absolute(path, ec), ec);
    return ec ? path : p.string();
}

// Parses one line "{CLSID}\tMERIT\tPATH\tNAME"; nullopt for anything else.
std::optional<ClassRegistration> parseLine(const std::string& line) {
    // Splits on every tab, keeping empty fields, so a trailing tab gives five fields and the line
    // is rejected.
    std::vector<std::string> fields;
    size_t start = 0;
    for (;;) {
        size_t tab = line.find('\t', start);
        fields.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
        if (tab == std::string::npos)
            break;
        start = tab + 1;
    }
    if (fields.size() != 4)
        return std::nullopt;
    auto clsid = parseGuid(fields[0]);
    if (!clsid || fields[2].empty() || fields[2][0] != '/')
        return std::nullopt;
    char* end = nullptr;
    // Merit is hexadecimal: "00200000" parses to 2097152. An empty field or any trailing character
    // such as "12G" rejects the line.
    const unsigned long merit = std::strtoul(fields[1].c_str(), &end, 16);
    if (fields[1].empty() || *end != '\0')
        return std::nullopt;
    return ClassRegistration{*clsid, fields[2], toUtf16(fields[3]), static_cast<uint32_t>(merit)};
}

// Whether a file (or folder) may be trusted: owned by this user or the superuser, and writable by
// nobody else (by its group only when that is this user's own group). A file another user can
// write could make this process load their code.
bool trusted(const std::string& path, std::string* why) {
    struct stat st {};
    // A path that cannot be stat'ed passes the check, so a registry that does not exist yet is not
    // reported as an error.
    if (::stat(path.c_str(), &st) != 0)
        return true; // nothing there: nothing to read
    const bool owner = st.st_uid == ::geteuid() || st.st_uid == 0;
    // Example: mode 0664 passes when the file's group is this process's effective group; mode 0666
    // fails on S_IWOTH whatever the group.
    const bool othersWrite =
        (st.st_mode & S_IWOTH) != 0 || ((st.st_mode & S_IWGRP) != 0 && st.st_gid != ::getegid());
    if (owner && !othersWrite)
        return true;
    if (why)
        *why = path + (owner ? " can be written by other users" : " belongs to another user");
    return false;
}

// A registry file, or a module, is used only when it and its folder are trusted.
bool trustedWithFolder(const std::string& path, std::string* why) {
    // The folder is checked first, so when both fail, `why` names the folder.
    return trusted(fs::path(path).parent_path().string(), why) && trusted(path, why);
}

std::vector<ClassRegistration> readFile(const std::string& path) {
    std::vector<ClassRegistration> out;
    if (path.empty())
        return out;
    // A file that fails the check reads as empty and leaves its reason in the thread's error text.
    if (std::string why; !trustedWithFolder(path, &why)) {
        setError("component registry ignored: " + why);
        return out;
    }
    std::ifstream in(path);
    std::string line;
    // Blank and '#' lines are skipped; malformed lines are dropped without any error.
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        if (auto reg = parseLine(line))
            out.push_back(std::move(*reg));
    }
    return out;
}

// Holds an exclusive lock on "<registry>.lock" for a read-modify-write of the registry file.
class FileLock {
public:
    explicit FileLock(const std::string& path) {
        // The lock lives on a separate file because the rename in modifyFile replaces the registry
        // file, and a lock held on the registry itself would stay on the replaced copy. O_CLOEXEC
        // keeps the descriptor, and so the lock, out of child processes.
        m_fd = ::open((path + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (m_fd >= 0 && ::flock(m_fd, LOCK_EX) != 0) {
            ::close(m_fd);
            m_fd = -1;
        }
    }
    ~FileLock() {
        if (m_fd >= 0)
            ::close(m_fd); // closing releases the lock
    }
    bool locked() const { return m_fd >= 0; }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

private:
    int m_fd = -1;
};

template <class Change>
HRESULT modifyFile(Change change) {
    const std::string path = registryPath();
    if (path.empty()) {
        setError("component registry not written: there is no home folder to keep it in");
        return E_FAIL;
    }
    std::error_code ec;
    const fs::path folder = fs::path(path).parent_path();
    // Only the final folder is created with mode 0700; its parents get the default permissions.
    fs::create_directories(folder.parent_path(), ec);
    ::mkdir(folder.c_str(), 0700);
    if (std::string why; !trustedWithFolder(path, &why)) {
        setError("component registry not written: " + why);
        return E_FAIL;
    }
    FileLock lock(path);
    if (!lock.locked()) {
        setError("component registry " + path + " cannot be locked: " + std::strerror(errno));
        return E_FAIL;
    }
    // Rereading while the lock is held keeps entries that other processes wrote since this process
    // last read the file.
    std::vector<ClassRegistration> entries = readFile(path);
    const HRESULT hr = change(entries);
    if (hr != S_OK)
        return hr;
    // The process id keeps two processes' temporary files apart.
    const std::string temp = path + ".tmp." + std::to_string(::getpid());
    {
        std::ofstream out(temp, std::ios::trunc);
        out << "# Pictavo component registry: class id, merit, module, name\n";
        for (const ClassRegistration& e : entries) {
            char merit[16];
            std::snprintf(merit, sizeof merit, "%08X", e.merit);
            out << formatGuid(e.clsid) << '\t' << merit << '\t' << e.modulePath << '\t' << toUtf8(e.name) << '\n';
        }
        out.flush();
        if (!out) {
            fs::remove(temp, ec);
            setError("component registry " + path + " cannot be written");
            return E_FAIL;
        }
    }
    // rename replaces the old file in one step, so readers see either the old list or the new one,
    // never a half-written file.
    fs::rename(temp, path, ec);
    if (ec) {
        fs::remove(temp, ec);
        setError("component registry " + path + " cannot be replaced: " + ec.message());
        return E_FAIL;
    }
    return S_OK;
}

// A tab, CR or LF inside a field would split one entry across fields or lines of the registry
// format.
bool hasControlBreak(std::string_view s) { return s.find_first_of("\t\r\n") != std::string_view::npos; }

// Loads a module once (or finds it loaded). Called with g_modulesMutex held.
HRESULT loadModuleLocked(const std::string& path, LoadedModule** out) {
    auto it = g_modules.find(path);
    if (it != g_modules.end()) {
        *out = &it->second;
        return S_OK;
    }
    if (std::string why; !trustedWithFolder(path, &why)) {
        setError("module " + path + " is not loaded: " + why);
        return CO_E_DLLNOTFOUND;
    }
    // RTLD_NOW makes unresolved symbols fail here rather than later in a call; RTLD_LOCAL keeps
    // the module's symbols out of later lookups by other modules.
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* why = ::dlerror();
        setError("module " + path + " cannot be loaded: " + (why ? why : "unknown reason"));
        return CO_E_DLLNOTFOUND;
    }
    LoadedModule m;
    m.handle = handle;
    m.getClassObject = reinterpret_cast<GetClassObjectFn>(::dlsym(handle, "DllGetClassObject"));
    m.canUnloadNow = reinterpret_cast<CanUnloadNowFn>(::dlsym(handle, "DllCanUnloadNow"));
    *out = &g_modules.emplace(path, m).first->second;
    return S_OK;
}

// Unloads `path` when its module agrees. Called with g_modulesMutex held.
bool unloadIfUnusedLocked(std::map<std::string, LoadedModule>::iterator it) {
    const LoadedModule& m = it->second;
    // A module without DllCanUnloadNow is unloaded every time it is asked.
    if (m.canUnloadNow && m.canUnloadNow() != S_OK)
        return false;
    ::dlclose(m.handle);
    g_modules.erase(it);
    return true;
}

HRESULT callRegistration(const std::string& modulePath, const char* entry) {
    const std::string path = canonicalModulePath(modulePath);
    std::lock_guard lock(g_modulesMutex);
    LoadedModule* m = nullptr;
    HRESULT hr = loadModuleLocked(path, &m);
    if (FAILED(hr))
        return hr;
    // Looked up at each call, so a module may export either registration entry or neither.
    auto fn = reinterpret_cast<RegisterFn>(::dlsym(m->handle, entry));
    if (!fn) {
        setError("module " + path + " has no " + entry);
        hr = CO_E_ERRORINDLL;
    } else {
        hr = fn();
    }
    // Tried after every call, so a module loaded just to register itself is closed again if it
    // agrees.
    unloadIfUnusedLocked(g_modules.find(path));
    return hr;
}

} // namespace

std::string registryPath() {
    {
        std::lock_guard lock(g_pathMutex);
        if (!g_pathOverride.empty())
            return g_pathOverride;
    }
    // Never a shared folder such as /tmp: without a home there is no file, only what this process
    // registers.
    const std::string base = xdgFolder("XDG_CONFIG_HOME", ".config");
    if (base.empty())
        return {};
    return base + "/Pictavo/components.list";
}

void setRegistryPath(const std::string& path) {
    {
        std::lock_guard lock(g_pathMutex);
        g_pathOverride = path;
    }
    std::lock_guard lock(g_viewMutex);
    // Clearing the view means classes cached from the previous file are not served from the new
    // one.
    g_view.clear();
}

HRESULT registerClass(const ClassRegistration& reg) {
    const std::string name = toUtf8(reg.name);
    if (reg.modulePath.empty() || reg.modulePath[0] != '/' || hasControlBreak(reg.modulePath) || hasControlBreak(name)) {
        setError("class " + formatGuid(reg.clsid) + " not registered: module path must be absolute, path and name on one line");
        return E_INVALIDARG;
    }
    {
        std::lock_guard lock(g_viewMutex);
        // The view is updated before the file, so this process sees the class even when the file
        // write fails.
        g_view[reg.clsid] = reg;
    }
    const HRESULT hr = modifyFile([&](std::vector<ClassRegistration>& entries) {
        std::erase_if(entries, [&](const ClassRegistration& e) { return e.clsid == reg.clsid; });
        entries.push_back(reg);
        return S_OK;
    });
    if (hr == S_OK)
        setError({});
    return hr;
}

HRESULT unregisterClass(const CLSID& clsid) {
    bool found = false;
    {
        std::lock_guard lock(g_viewMutex);
        if (auto it = g_view.find(clsid); it != g_view.end()) {
            found = it->second.has_value();
            it->second.reset();
        }
    }
    // Example: a class known only to g_view, with an unwritable file, still ends as S_OK; one
    // found neither in the view nor in the file gives S_FALSE.
    const HRESULT hr = modifyFile([&](std::vector<ClassRegistration>& entries) {
        const bool inFile =
            std::erase_if(entries, [&](const ClassRegistration& e) { return e.clsid == clsid; }) > 0;
        found = found || inFile;
        return inFile ? S_OK : S_FALSE;
    });
    if (FAILED(hr) && found)
        return S_OK; // gone for this process; the file keeps it where it cannot be written
    return FAILED(hr) ? hr : (found ? S_OK : S_FALSE);
}

std::optional<ClassRegistration> findClass(const CLSID& clsid) {
    std::lock_guard lock(g_viewMutex);
    // Returns the cached entry, including nullopt for a class this process removed, without
    // reading the file.
    if (auto it = g_view.find(clsid); it != g_view.end())
        return it->second;
    for (ClassRegistration& e : readFile(registryPath()))
        if (e.clsid == clsid) {
            // Only the first match is cached; later changes by other processes to this class are
            // not seen.
            g_view[clsid] = e;
            return std::move(e);
        }
    return std::nullopt;
}

std::vector<ClassRegistration> registeredClasses() {
    // Entries in the view replace the file's entries for the same class; a nullopt entry removes
    // the class from the list.
    std::vector<ClassRegistration> out = readFile(registryPath());
    std::lock_guard lock(g_viewMutex);
    for (const auto& [clsid, reg] : g_view) {
        std::erase_if(out, [&](const ClassRegistration& e) { return e.clsid == clsid; });
        if (reg)
            out.push_back(*reg);
    }
    return out;
}

HRESULT registerServerModule(const std::string& modulePath) { return callRegistration(modulePath, "DllRegisterServer"); }

HRESULT unregisterServerModule(const std::string& modulePath) {
    return callRegistration(modulePath, "DllUnregisterServer");
}

HRESULT registerClassObject(const CLSID& clsid, IClassFactory* factory) {
    if (!factory)
        return E_POINTER;
    std::lock_guard lock(g_modulesMutex);
    g_localClasses[clsid] = factory;
    return S_OK;
}

HRESULT revokeClassObject(const CLSID& clsid) {
    // Declared before the lock, so it is destroyed after the lock is released, and a Release that
    // calls back into the registry does not meet a held mutex.
    ComPtr<IClassFactory> old; // released after the lock is dropped
    std::lock_guard lock(g_modulesMutex);
    auto it = g_localClasses.find(clsid);
    if (it == g_localClasses.end())
        return S_FALSE;
    old = std::move(it->second);
    g_localClasses.erase(it);
    return S_OK;
}

HRESULT getClassObject(const CLSID& clsid, const IID& iid, void** out) {
    if (!out)
        return E_POINTER;
    *out = nullptr;
    {
        std::lock_guard lock(g_modulesMutex);
        // Factories registered in the process take priority over any registry entry for the same
        // class.
        if (auto it = g_localClasses.find(clsid); it != g_localClasses.end())
            return it->second->QueryInterface(iid, out);
    }
    // g_modulesMutex is not held while findClass locks g_viewMutex and reads the file.
    std::optional<ClassRegistration> reg = findClass(clsid);
    if (!reg) {
        setError("class " + formatGuid(clsid) + " is not registered in " + registryPath());
        return REGDB_E_CLASSNOTREG;
    }
    std::lock_guard lock(g_modulesMutex);
    LoadedModule* m = nullptr;
    HRESULT hr = loadModuleLocked(reg->modulePath, &m);
    if (FAILED(hr))
        return hr;
    if (!m->getClassObject) {
        setError("module " + reg->modulePath + " has no DllGetClassObject");
        return CO_E_ERRORINDLL;
    }
    hr = m->getClassObject(&clsid, &iid, out);
    if (FAILED(hr))
        setError("module " + reg->modulePath + " does not serve class " + formatGuid(clsid));
    else
        setError({});
    return hr;
}

HRESULT createInstance(const CLSID& clsid, const IID& iid, void** out) {
    if (!out)
        return E_POINTER;
    *out = nullptr;
    ComPtr<IClassFactory> factory;
    HRESULT hr = getClassObject(clsid, IClassFactory::kIid, factory.putVoid());
    if (FAILED(hr))
        return hr;
    // Passes a null outer object, so aggregation is never requested.
    hr = factory->CreateInstance(nullptr, iid, out);
    if (FAILED(hr))
        setError("class " + formatGuid(clsid) + " could not create the object asked for");
    return hr;
}

std::string lastComponentError() { return t_lastError; }

int freeUnusedModules() {
    std::lock_guard lock(g_modulesMutex);
    int count = 0;
    for (auto it = g_modules.begin(); it != g_modules.end();) {
        // The next iterator is taken first because unloadIfUnusedLocked erases `it`.
        auto next = std::next(it);
        if (unloadIfUnusedLocked(it))
            ++count;
        it = next;
    }
    return count;
}

bool isModuleLoaded(const std::string& modulePath) {
    std::lock_guard lock(g_modulesMutex);
    return g_modules.count(canonicalModulePath(modulePath)) > 0;
}

namespace server {
HRESULT registerTable(const ServerClass* classes, std::size_t count, const void* anchor, bool add) {
    Dl_info info{};
    // dladdr finds the shared object that contains `anchor`, so the table is registered under the
    // module's own file path.
    if (!::dladdr(anchor, &info) || !info.dli_fname) {
        setError("the server module's own path is unknown");
        return E_FAIL;
    }
    const std::string path = canonicalModulePath(info.dli_fname);
    HRESULT result = S_OK;
    // Continues after a failure, so every class is tried; the result is the last failing HRESULT,
    // or S_OK.
    for (std::size_t i = 0; i < count; ++i) {
        const HRESULT hr = add ? registerClass({classes[i].clsid, path, classes[i].name, classes[i].merit})
                               : unregisterClass(classes[i].clsid);
        if (FAILED(hr))
            result = hr;
    }
    return result;
}
} // namespace server

} // namespace pt
