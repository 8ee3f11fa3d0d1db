// The component registry and creation by class id.
//
// Registration records class id → module path, display name and merit in a text file,
// $XDG_CONFIG_HOME/Pictavo/components.list (~/.config when XDG_CONFIG_HOME is unset; no file at all
// without a home folder); tests may point it elsewhere with setRegistryPath. Writers take an
// exclusive file lock and replace the file atomically, so several processes may register at once.
//
// Trust: a registry file, or a module, is used only when it and its folder belong to this user (or
// the superuser) and nobody else can write them; anything else is ignored with a reason in
// lastComponentError(). Each process keeps its own view: a class is read from the file once, and
// what the process registers or removes itself holds for it at once, also when the file cannot be
// written (an unwritable or missing home). So another copy of the application rewriting the file
// never changes which modules a running one loads.
//
// createInstance looks a class up (first among the classes registered in this process with
// registerClassObject, then in the file), loads its module once (dlopen), asks the module's class
// factory for the object, and keeps the module loaded: modules are unloaded only by
// freeUnusedModules, and only when their DllCanUnloadNow says no object of theirs is alive.
//
// Threads: every function may be called from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "component/export.h"
#include "component/guid.h"
#include "component/hresult.h"
#include "component/unknown.h"

// Merit of filters that must never be picked automatically (only created by class id).
constexpr uint32_t MERIT_DO_NOT_USE = 0x200000;
constexpr uint32_t MERIT_NORMAL = 0x600000;

namespace pt {

struct ClassRegistration {
    CLSID clsid{};
    std::string modulePath; // absolute path of the shared module
    std::u16string name;    // display name
    uint32_t merit = MERIT_DO_NOT_USE;
};

// The registry file in use.
PT_EXPORT std::string registryPath();
// Uses `path` as the registry file from now on; an empty path restores the XDG default.
PT_EXPORT void setRegistryPath(const std::string& path);

// Adds or replaces the record of reg.clsid (for this process at once). E_INVALIDARG for a relative
// path or for a path or name holding a tab or line break; E_FAIL when the file cannot be written.
PT_EXPORT HRESULT registerClass(const ClassRegistration& reg);
// Removes the record; S_FALSE when there was none.
PT_EXPORT HRESULT unregisterClass(const CLSID& clsid);
PT_EXPORT std::optional<ClassRegistration> findClass(const CLSID& clsid);
PT_EXPORT std::vector<ClassRegistration> registeredClasses();

// Loads a server module and calls its DllRegisterServer (or DllUnregisterServer); the module is
// unloaded again afterwards unless objects of it are alive.
PT_EXPORT HRESULT registerServerModule(const std::string& modulePath);
PT_EXPORT HRESULT unregisterServerModule(const std::string& modulePath);

// A class served from inside this process (not written to the file): creation finds it before the
// registry. The factory is held until revokeClassObject.
PT_EXPORT HRESULT registerClassObject(const CLSID& clsid, IClassFactory* factory);
PT_EXPORT HRESULT revokeClassObject(const CLSID& clsid);

// The class factory of clsid (one reference in *out). REGDB_E_CLASSNOTREG for an unknown class,
// CO_E_DLLNOTFOUND when its module cannot be loaded, CO_E_ERRORINDLL when it lacks the exports.
PT_EXPORT HRESULT getClassObject(const CLSID& clsid, const IID& iid, void** out);
// Creates an object of clsid and returns its interface iid (one reference in *out).
PT_EXPORT HRESULT createInstance(const CLSID& clsid, const IID& iid, void** out);

template <Interface T>
HRESULT createInstance(const CLSID& clsid, ComPtr<T>& out) {
    return createInstance(clsid, T::kIid, out.putVoid());
}

// The reason of the last failing lookup, load or registration on this thread, one line for a person
// ("module /x/PtVideoSource.so cannot be loaded: ..."); empty after a success.
PT_EXPORT std::string lastComponentError();

// Unloads every loaded module whose DllCanUnloadNow answers S_OK. Returns how many were unloaded.
PT_EXPORT int freeUnusedModules();
// True while createInstance/getClassObject keep modulePath loaded.
PT_EXPORT bool isModuleLoaded(const std::string& modulePath);

// One creatable class of a server module (component/server.h). create returns a new object (one
// reference) or null.
struct ServerClass {
    CLSID clsid;
    const char16_t* name;
    uint32_t merit;
    IUnknown* (*create)();
};

namespace server {
// Registers (or removes) every class of the table under the module that contains `anchor`; used by
// PT_COMPONENT_SERVER's DllRegisterServer and DllUnregisterServer.
PT_EXPORT HRESULT registerTable(const ServerClass* classes, std::size_t count, const void* anchor, bool add);
} // namespace server

} // namespace pt
