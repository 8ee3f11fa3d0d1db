// The main window plug-in object "PictavoMui": Run builds the application context and runs the
// main window until the user closes it. See main_window/i_pictavo_mui.h.
#pragma once

#include "main_window/i_pictavo_mui.h"

#include <cstdint>

class PictavoMui final : public I_PictavoMui {
public:
    bool InitInstance() override { return true; }
    int32_t AddRef() override { return ++m_refs; }
    void Release() override;
    bool Reserved() override { return true; }
    bool Run(const char* icon, const char* productTitle) override;
    bool SetArguments(int32_t argc, char** argv) override;

    virtual ~PictavoMui() = default;

private:
    int32_t m_refs = 1;
    int m_argc = 0;
    char** m_argv = nullptr;
};
