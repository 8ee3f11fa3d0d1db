// The main window plug-in "PictavoMui", created by the launcher.
#pragma once

#include "plug/plug.h"

// Threads: the user-interface thread only.
class I_PictavoMui : public I_Plug {
public:
    // Reserved; returns true.
    virtual bool Reserved() = 0;
    // Runs the main window until the user closes it, then returns true. icon is the UTF-8 path of
    // the application icon file (null when there is none); productTitle is UTF-8.
    virtual bool Run(const char* icon, const char* productTitle) = 0;
    // The process's command line (borrowed; it must outlive Run), called before Run. Qt reads its
    // options from it, and one further argument names a project file (.ptprj) to open at start;
    // without it the window starts with a new project. "--quit-after-start" closes the window as
    // soon as it has opened (a check that the program starts). Returns true.
    virtual bool SetArguments(int32_t argc, char** argv) = 0;

protected:
    ~I_PictavoMui() = default;
};
