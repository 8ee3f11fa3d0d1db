// Shared utilities of the editing controls: media kind by extension, the per-project cache folder
// and the thumbnail and poster paths of clips. User-interface thread (the paths read the library's
// configuration); the pure helpers are thread-safe.
#pragma once

#include "component/hresult.h"
#include "data/project.h"

#include <QString>

namespace tavoui {

// TavoFileKind of a file name by its extension.
int32_t MediaKindOf(const QString& path);
// The file-name patterns of a kind, in table order: "*.bmp;*.jpg;…".
QString PatternsOf(int32_t fileKind);

// A file-name part made from an identifier read from a project: a braced GUID (or any text of
// letters, digits, '{', '}' and '-') is used as it stands; anything else (a path separator, "..",
// control characters) is replaced by a digest of the text, so that no identifier can lead outside
// the cache folder.
QString SafeFileNamePart(const QString& id);

// work folder + project id + '/'; empty without a project.
QString ProjectCacheFolder(ITavoProject* project);
// Creates the project's cache folder (and missing parents). S_OK, or E_FAIL.
HRESULT CreateProjectCacheFolder(ITavoProject* project);
// The project a video clip belongs to, or null.
ITavoProject* ProjectOfClip(ITavoVideoClip* clip);
// A video clip's thumbnail (cache folder + "/Id" + ".jpg"); a picture clip's own "/Source/File".
// E_POINTER, E_FAIL for other kinds or when the clip is not in a project.
HRESULT ClipThumbnailPath(ITavoVideoClip* clip, QString* path);
// cache folder + "/Id" + "_Poster.jpg". E_POINTER, E_FAIL.
HRESULT ClipPosterPath(ITavoVideoClip* clip, QString* path);

// The default work folder: $XDG_CACHE_HOME/Pictavo/Projects/.
QString DefaultWorkFolder();

} // namespace tavoui
