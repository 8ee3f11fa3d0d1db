/*
 * Builds, encodes and checks the payloads that the editing controls put on drags. A clip is
 * described by the process id, the project's id, its class code, track level, index and "/Id". On
 * a drop, ResolveClip looks the clip up again through the project's group for that class and takes
 * it only when all of these still match. Material payloads are either JSON with the process id and
 * items, or the plain tab-separated lines. Encoding and decoding are pure; only MakeClipPayload
 * and ResolveClip read the project.
 */
#include "drag_payload.h"

#include "settings/keys.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMimeData>

namespace tavoui {
namespace {

// The clip's "/Id" from its property bag, or an empty string when there is no bag, the read fails
// or it yields null; callers treat empty as unidentifiable.
QString textOf(IPtDataPropertyBag* bag) {
    const char16_t* text = nullptr;
    if (!bag || FAILED(bag->GetString(pt::settings::path(pt::settings::Key::Id), &text)) || !text)
        return {};
    return QString::fromUtf16(text);
}

// Fills index and clipId while testing them, left to right: a null clip, a negative index or an
// empty id fails, and the later fields are then not read.
template <class Clip> bool describe(Clip* clip, ClipPayload& out) {
    return clip != nullptr && (out.index = clip->GetIndex()) >= 0 &&
           !(out.clipId = textOf(clip->GetPropertyBag())).isEmpty();
}

template <class Track, class Clip> int32_t levelOf(Clip* clip) {
    Track* track = nullptr;
    if (FAILED(clip->GetTrack(&track)) || !track)
        return -1;
    return static_cast<int32_t>(track->GetLevel());
}

// Fetches the group through the given project member, then the clip at (track, index). The id
// comparison rejects a clip that moved or was replaced since the drag began; copies share an id,
// so only their place tells them apart.
template <class Group, class Clip>
void* clipAt(ITavoProject* project, HRESULT (ITavoProject::*getGroup)(Group**), const ClipPayload& p) {
    Group* group = nullptr;
    Clip* clip = nullptr;
    if (FAILED((project->*getGroup)(&group)) || !group ||
        FAILED(group->GetClipAt(static_cast<uint32_t>(p.track), p.index, &clip)) || !clip)
        return nullptr;
    return textOf(clip->GetPropertyBag()) == p.clipId ? clip : nullptr;
}

} // namespace

QString DragMimeType(const char* format) {
    return QStringLiteral("application/x-pictavo-") + QString::fromLatin1(format).toLower();
}

std::optional<ClipPayload> MakeClipPayload(ITavoProject* project, uint32_t classCode, void* clip) {
    // A project without an identifier cannot be named in the payload, so no payload is made.
    if (!project || !clip || !project->GetID())
        return std::nullopt;
    ClipPayload p;
    p.pid = QCoreApplication::applicationPid();
    p.projectId = QString::fromUtf16(project->GetID());
    p.classCode = classCode;
    bool ok = false;
    // Only video, text and audio clips are handled; any other class code leaves ok false and gives
    // nullopt.
    switch (classCode) {
    case kTavoKindVideoClip:
        ok = describe(static_cast<ITavoVideoClip*>(clip), p);
        p.track = levelOf<ITavoVideoTrack>(static_cast<ITavoVideoClip*>(clip));
        break;
    case kTavoKindTextClip:
        ok = describe(static_cast<ITavoTextClip*>(clip), p);
        p.track = levelOf<ITavoTextTrack>(static_cast<ITavoTextClip*>(clip));
        break;
    case kTavoKindAudioClip:
        ok = describe(static_cast<ITavoAudioClip*>(clip), p);
        p.track = levelOf<ITavoAudioTrack>(static_cast<ITavoAudioClip*>(clip));
        break;
    default:
        break;
    }
    if (!ok || p.track < 0)
        return std::nullopt;
    return p;
}

QByteArray EncodeClipPayload(const ClipPayload& p) {
    QJsonObject o;
    o[QStringLiteral("pid")] = p.pid;
    o[QStringLiteral("project")] = p.projectId;
    o[QStringLiteral("class")] = static_cast<qint64>(p.classCode);
    o[QStringLiteral("track")] = p.track;
    o[QStringLiteral("index")] = p.index;
    o[QStringLiteral("clip")] = p.clipId;
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

std::optional<ClipPayload> DecodeClipPayload(const QByteArray& bytes) {
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    const QJsonObject o = doc.object();
    // Every JSON number is a double, so isDouble is the type check for the integer fields; a
    // missing key or a string there refuses the whole payload.
    for (const char* key : {"pid", "class", "track", "index"})
        if (!o.value(QLatin1String(key)).isDouble())
            return std::nullopt;
    for (const char* key : {"project", "clip"})
        if (!o.value(QLatin1String(key)).isString())
            return std::nullopt;
    ClipPayload p;
    p.pid = o.value(QStringLiteral("pid")).toInteger();
    p.projectId = o.value(QStringLiteral("project")).toString();
    p.classCode = static_cast<uint32_t>(o.value(QStringLiteral("class")).toInteger());
    // toInt gives -1 when it cannot produce an int, so such a track or index is refused below
    // along with negative ones.
    p.track = o.value(QStringLiteral("track")).toInt(-1);
    p.index = o.value(QStringLiteral("index")).toInt(-1);
    p.clipId = o.value(QStringLiteral("clip")).toString();
    if (p.track < 0 || p.index < 0 || p.clipId.isEmpty())
        return std::nullopt;
    return p;
}

void* ResolveClip(ITavoProject* project, const ClipPayload& p) {
    // A payload from another process or another open project is refused before any lookup, since
    // its indices would name an unrelated clip.
    if (!project || p.pid != QCoreApplication::applicationPid() || !project->GetID() ||
        p.projectId != QString::fromUtf16(project->GetID()))
        return nullptr;
    switch (p.classCode) {
    case kTavoKindVideoClip:
        return clipAt<ITavoVideoGroup, ITavoVideoClip>(project, &ITavoProject::GetVideoGroup, p);
    case kTavoKindTextClip:
        return clipAt<ITavoTextGroup, ITavoTextClip>(project, &ITavoProject::GetTextGroup, p);
    case kTavoKindAudioClip:
        return clipAt<ITavoAudioGroup, ITavoAudioClip>(project, &ITavoProject::GetAudioGroup, p);
    default:
        return nullptr;
    }
}

void* ResolveClip(ITavoProject* project, const QMimeData* mime, const char* format, uint32_t expectedClass) {
    const QString type = DragMimeType(format);
    if (!mime || !mime->hasFormat(type))
        return nullptr;
    const std::optional<ClipPayload> p = DecodeClipPayload(mime->data(type));
    // The class check keeps a payload of one kind from being resolved by a drop target that
    // expects another kind.
    if (!p || p->classCode != expectedClass)
        return nullptr;
    return ResolveClip(project, *p);
}

std::optional<QList<MaterialItem>> DecodeMaterialLines(const QByteArray& bytes) {
    QList<MaterialItem> items;
    // Blank lines, such as the one after the last newline, are skipped, and any other malformed
    // line rejects the whole payload. Example: "7\t/tmp/a.png" gives material 7, file "/tmp/a.png"
    // and group -1.
    for (const QString& line : QString::fromUtf8(bytes).split(u'\n', Qt::SkipEmptyParts)) {
        const qsizetype tab = line.indexOf(u'\t');
        bool ok = false;
        MaterialItem item;
        // With no tab (indexOf gives -1) or a tab at the start, ok stays false and the line is
        // refused.
        item.materialId = tab > 0 ? line.left(tab).toInt(&ok) : -1;
        item.file = line.mid(tab + 1);
        if (!ok || !item.file.startsWith(u'/'))
            return std::nullopt;
        items.append(item);
    }
    if (items.isEmpty())
        return std::nullopt;
    return items;
}

QByteArray EncodeMaterialPayload(const QList<MaterialItem>& items, qint64 pid) {
    QJsonArray list;
    for (const MaterialItem& item : items) {
        QJsonObject o;
        o[QStringLiteral("group")] = item.groupId;
        o[QStringLiteral("material")] = item.materialId;
        o[QStringLiteral("file")] = item.file;
        list.append(o);
    }
    QJsonObject root;
    root[QStringLiteral("pid")] = pid;
    root[QStringLiteral("items")] = list;
    return QJsonDocument(root).toJson(QJsonDocument::Compact);
}

std::optional<QList<MaterialItem>> DecodeMaterialPayload(const QByteArray& bytes) {
    if (!bytes.trimmed().startsWith('{'))
        return DecodeMaterialLines(bytes);
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    const QJsonObject root = doc.object();
    // The pid must be a number equal to this process's id; a JSON payload from another process is
    // refused whatever its paths.
    if (!root.value(QStringLiteral("pid")).isDouble() ||
        root.value(QStringLiteral("pid")).toInteger() != QCoreApplication::applicationPid() ||
        !root.value(QStringLiteral("items")).isArray())
        return std::nullopt;
    QList<MaterialItem> items;
    // A non-object item reads as an empty object, so its file is empty and the whole payload is
    // refused. Missing group or material ids become -1, and an empty items array gives an empty
    // list.
    for (const QJsonValue& v : root.value(QStringLiteral("items")).toArray()) {
        const QJsonObject o = v.toObject();
        MaterialItem item;
        item.groupId = o.value(QStringLiteral("group")).toInt(-1);
        item.materialId = o.value(QStringLiteral("material")).toInt(-1);
        item.file = o.value(QStringLiteral("file")).toString();
        if (item.file.isEmpty())
            return std::nullopt;
        items.append(item);
    }
    return items;
}

} // namespace tavoui
