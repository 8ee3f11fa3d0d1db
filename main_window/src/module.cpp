// The plug-ins the PictavoMui module publishes, registered while the module loads: the main window
// "PictavoMui" and the settings "PictavoSettings".
#include "pictavo_mui.h"
#include "pictavo_settings.h"

PLUG_REGISTER(PictavoSettings, "PictavoSettings");
PLUG_REGISTER(PictavoMui, "PictavoMui");
