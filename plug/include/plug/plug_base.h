// The I_Plug slots that every plug-in implements the same way: InitInstance succeeds, the reference
// count starts at 1, and the last Release deletes the object. A plug-in class derives from
// Plug::PlugBase<ItsInterface> and implements only its own operations.
//
// Threads: as the registry, the thread that drives the user interface; the count is not atomic.
#pragma once

#include "plug/plug.h"

#include <cstdint>

namespace Plug {

template <class Interface> class PlugBase : public Interface {
public:
    bool InitInstance() override { return true; }
    int32_t AddRef() override { return ++m_refs; }
    void Release() override {
        if (--m_refs == 0)
            delete this;
    }

protected:
    virtual ~PlugBase() = default;

private:
    int32_t m_refs = 1;
};

} // namespace Plug
