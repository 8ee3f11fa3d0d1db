// Drag payloads of the editing controls. A drag names what it carries; it never carries a pointer.
//
// Clip payload ("PtBVideo", "PtBAudio", "STLVideo", "STLText", "STLAudio"): the process id, the
// project's identifier, the clip's class code, its track level, its index at the start of the drag
// and its "/Id". On a drop the clip is looked up again in the open project at (track, index) and
// taken only when its identifier still matches (copies share their source's "/Id", so the place
// decides between them); a drag from another process or another project is refused.
//
// Material payload ("PtMVideo", "PtMAudio", made by the material windows): the process id and the
// list of items, each with its group id, material id and file path. Encoded as compact JSON:
//   {"pid":1234,"items":[{"group":1,"material":7,"file":"/home/u/a.jpg"}, …]}
// A payload of another process is refused. The plain form of the material windows, one line per
// item "<material id>\t<absolute path>\n" in UTF-8, is read too (it names local files, as a drop from
// the file manager does).
//
// MIME types: "application/x-pictavo-" + the format name lower-cased. Threads: any (pure values);
// ResolveClip reads the project and runs on the user-interface thread.
#pragma once

#include "data/project.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <cstdint>
#include <optional>

class QMimeData;

namespace tavoui {

// The MIME type of a drag format name ("PtBVideo" → "application/x-pictavo-ptbvideo").
QString DragMimeType(const char* format);

struct ClipPayload {
    qint64 pid = 0;
    QString projectId;
    uint32_t classCode = 0; // kTavoKindVideoClip, kTavoKindTextClip or kTavoKindAudioClip
    int32_t track = 0;      // track level inside its group
    int32_t index = -1;     // place in the track when the drag began
    QString clipId;         // the clip's "/Id"
};

// The payload of a clip of project (this process). Empty on a failure to read the clip.
std::optional<ClipPayload> MakeClipPayload(ITavoProject* project, uint32_t classCode, void* clip);
QByteArray EncodeClipPayload(const ClipPayload& payload);
// nullopt for bytes that are not a well-formed clip payload.
std::optional<ClipPayload> DecodeClipPayload(const QByteArray& bytes);
// The clip the payload names in project: the clip at (track, index) of the payload's class whose
// "/Id" matches, when the payload comes from this process and names this project; else null.
void* ResolveClip(ITavoProject* project, const ClipPayload& payload);
// Reads format's bytes from mime and resolves them; null when absent or refused.
void* ResolveClip(ITavoProject* project, const QMimeData* mime, const char* format, uint32_t expectedClass);

struct MaterialItem {
    int32_t groupId = -1;
    int32_t materialId = -1;
    QString file;
};
QByteArray EncodeMaterialPayload(const QList<MaterialItem>& items, qint64 pid);
// The plain form alone: lines of "<material id>\t<absolute path>"; nullopt when a line is not one.
std::optional<QList<MaterialItem>> DecodeMaterialLines(const QByteArray& bytes);
// The items of a payload of this process (or of the plain form); nullopt for malformed bytes or
// another process.
std::optional<QList<MaterialItem>> DecodeMaterialPayload(const QByteArray& bytes);

} // namespace tavoui
