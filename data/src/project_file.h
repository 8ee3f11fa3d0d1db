// The project file (UTF-8 XML, document element "Pictavo"): SaveProjectFile writes a project,
// LoadProjectFile adds a file's content to a freshly created project. User-interface thread only.
#pragma once

#include <string>
#include <string_view>

#include "project_model.h"

namespace tavo {

// S_OK, or E_FAIL when the file could not be written (an existing file is then left untouched).
HRESULT SaveProjectFile(CPictavoProject& project, const std::u16string& path);
// As SaveProjectFile, but the project keeps its name and location (a copy kept elsewhere).
HRESULT SaveProjectCopy(CPictavoProject& project, const std::u16string& path);
// S_OK or S_FALSE (also for a file that cannot be read or parsed: the project then stays empty).
HRESULT LoadProjectFile(CPictavoProject& project, const std::u16string& path);
// The project's document as text (what SaveProjectCopy writes), and a fresh project filled from
// such a text (media paths are taken as they stand). Results as above.
HRESULT SaveProjectText(CPictavoProject& project, std::string& text);
HRESULT LoadProjectText(CPictavoProject& project, std::string_view text);
// Why the last load of this thread refused a document that parsed (empty when it did not).
const std::string& LastLoadProblem();

} // namespace tavo
