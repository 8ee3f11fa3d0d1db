// The material control: the catalogue of the user's pictures, videos and music (SQLite), the
// procedures that add a file to it (inspecting the file, writing its description, poster and
// snapshot), and the hook through which the two material windows plug in.
//
// The catalogue: groups (T_SUB_CATALOG; main id 1 pictures and videos, 2 music) hold materials
// (T_MATERIAL, linked by T_MATERIAL_CATALOG, described by T_MATERIAL_ATTRIBUTE). Built-in groups
// and materials come with the program; their file and poster paths are relative to the base folder.
// The user's catalogue lives in $XDG_DATA_HOME/Pictavo/material.db, made from the delivered
// "Resource/material.db" of the data folder on first use; a file that is not a usable catalogue is
// moved aside and replaced by a fresh copy (TakeCatalogNotice tells the user once). Posters and
// snapshots of the user's materials go to $XDG_CACHE_HOME/Pictavo/Material/.
//
// Threads: one control per main window, used on the user-interface thread only (the SQLite
// connection is the control's own). Every change is written at once.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "component/export.h"
#include "component/hresult.h"
#include "material/i_tavo_material_ctrl.h"
#include "material/i_tavo_material_info.h"

// One group of the catalogue.
struct MaterialGroup {
    int32_t id = -1;
    std::u16string name;
    int32_t mainId = 0;  // 1 pictures and videos, 2 music
    int32_t buildIn = 0; // 1 built-in, 0 made by the user
};

// One material of the catalogue. `file` and `poster` are as stored: relative to the base folder for
// a built-in material, absolute for the user's (see CTavoMaterialCtrl::ResolvePath).
struct MaterialRecord {
    int32_t id = -1;
    std::u16string name; // the file name with its extension
    int32_t buildIn = 0;
    int32_t groupId = -1;
    std::u16string file;
    std::u16string digest; // always empty
    std::u16string poster;
    std::u16string description;
    std::u16string snapshot;
};

class CTavoMaterialCtrl;

// One of the control's two material windows as the control sees it: the windows' module implements
// this and registers a factory (CTavoMaterialCtrl::SetViewFactory); the control makes both views
// when it is created, owns them and destroys them before it closes its catalogue.
class ITavoMaterialView {
public:
    virtual ~ITavoMaterialView() = default;
    // The window's public interface, handed out by GetVideoWnd / GetAudioWnd; owned by the view.
    virtual ITavoMaterialWnd* GetWnd() = 0;
    // "The window's list": an add procedure has just written `material` into the catalogue; the
    // view shows it in the group `material.groupId` (poster and description as given, poster path
    // as stored). Called on the user-interface thread; must not throw.
    virtual void OnMaterialAdded(const MaterialRecord& material) = 0;
};

// Makes the view of one kind (1 pictures and videos, 2 music) for `ctrl`, or returns null. The
// control is fully set up when this runs, but its catalogue is not yet open. Must not throw.
using TavoMaterialViewFactory = ITavoMaterialView* (*)(CTavoMaterialCtrl& ctrl, int32_t mainId);

class PT_EXPORT CTavoMaterialCtrl final : public ITavoMaterialCtrl {
public:
    // Where the control looks for things.
    struct Folders {
        std::filesystem::path dataFolder;  // the read-only data folder (delivered catalogue, samples)
        std::filesystem::path userCatalog; // the catalogue the user changes
        std::filesystem::path tempFolder;  // posters and snapshots of the user's materials
    };
    // The data folder beside this library (…/app/sys/soft/Pictavo) and the XDG folders.
    static Folders DefaultFolders();

    // Installs the factory that makes the windows of every control created afterwards (null: none).
    static void SetViewFactory(TavoMaterialViewFactory factory);

    // The control behind an interface pointer made by this library, or null.
    static CTavoMaterialCtrl* FromInterface(ITavoMaterialCtrl* ctrl);

    // Sets the default paths (database = folders.userCatalog, base folder = data folder, temporary
    // folder, audio poster = data folder + "Resource/Audio/Audio_Poster.jpg") and makes the views.
    // Opens nothing.
    explicit CTavoMaterialCtrl(Folders folders);
    ~CTavoMaterialCtrl() override;
    CTavoMaterialCtrl(const CTavoMaterialCtrl&) = delete;
    CTavoMaterialCtrl& operator=(const CTavoMaterialCtrl&) = delete;

    // ITavoMaterialCtrl
    HRESULT SetTextFile(const char16_t* path) override;
    HRESULT SetBaseFolder(const char16_t* path) override;
    HRESULT SetTempFolder(const char16_t* path) override;
    HRESULT SetAudioPoster(const char16_t* path) override;
    HRESULT GetVideoWnd(ITavoMaterialWnd** wnd) override;
    HRESULT GetAudioWnd(ITavoMaterialWnd** wnd) override;
    HRESULT SetPictavoCtrl(IPictavoCtrl* ctrl) override;

    // ---- The catalogue file ----
    // Opens the catalogue at `path` (empty: the default database path), closing any open one. A
    // missing file is made from the delivered catalogue; the delivered file itself is never opened
    // for writing (naming it opens the user's catalogue); a file that is not a usable catalogue is
    // moved aside as "<name>.corrupt-<time>" and replaced by a fresh copy. WAL journal, 5 s busy
    // timeout. True when a catalogue is open afterwards.
    bool Open(std::u16string_view path = {});
    void CloseDatabase();
    bool IsOpen() const;
    // The path of the catalogue file in use (or last tried).
    std::filesystem::path DatabasePath() const;
    // A message for the user after a damaged catalogue was replaced, once: the text the first time
    // it is asked for after the replacement, empty afterwards and when nothing happened.
    std::u16string TakeCatalogNotice();
    // The last SQLite error message, for logs and tests.
    std::string LastError() const;

    // ---- Groups ----
    // Inserts a group (main id 1 or 2, else false at once); on success group.id is the new id.
    bool AddGroup(MaterialGroup& group);
    // Deletes a user group with its materials, all or nothing; false for a built-in group.
    bool DeleteGroup(int32_t id);
    // Renames a user group; false for a built-in group or a failed write.
    bool RenameGroup(std::u16string_view name, int32_t id);
    // Reads a group; true when the query ran, also when no row matched (group left untouched).
    bool GetGroup(int32_t id, MaterialGroup& group);
    // Empties `groups` and fills it with the groups of main id 1 or 2 (any other id: none), in the
    // database's order. False when the query failed.
    bool ListGroups(int32_t mainId, std::vector<MaterialGroup>& groups);
    // The highest group id, or -1.
    int32_t GetMaxGroupId();
    // Whether a group of either kind has a name matching `name` with SQL LIKE (ASCII letters without
    // regard to case; '%' and '_' in `name` act as wildcards).
    bool GroupNameExists(std::u16string_view name);
    // The built-in flag of the group; -1 (to be read as built-in) when there is no such group; 0
    // also when the query failed.
    int32_t IsBuiltInGroup(int32_t id);
    // The first of "<NewGroup text>0", "<…>1", … (text of the key "NewGroup" in the text file, or
    // "New Group" without one) that matches no group name (LIKE). False, name untouched, on failure.
    bool MakeNewGroupName(std::u16string& name);

    // ---- Materials ----
    // Writes a material (its three rows, all or nothing) with an empty snapshot; on success
    // material.id is the new id.
    bool AddMaterial(MaterialRecord& material);
    // Deletes a material's three rows, all or nothing.
    bool DeleteMaterial(int32_t id);
    // Deletes every material of a group, all or nothing.
    bool DeleteGroupMaterials(int32_t groupId);
    bool SetPoster(std::u16string_view path, int32_t materialId);
    bool SetSnapshot(std::u16string_view path, int32_t materialId);
    // The number of materials in the group; 0 when the query failed.
    int32_t CountMaterials(int32_t groupId);
    // Reads a material (all nine fields); true when the query ran, also with no row (untouched).
    bool GetMaterial(int32_t id, MaterialRecord& material);
    // Empties `materials` and fills it with the group's materials (snapshot left empty) in the
    // database's order. False when the query failed.
    bool ListMaterials(int32_t groupId, std::vector<MaterialRecord>& materials);
    // The id of the material of the group whose file is exactly `file`, or -1.
    int32_t FindMaterialId(int32_t groupId, std::u16string_view file);
    // The highest material id, or -1.
    int32_t GetMaxMaterialId();
    // Whether the group holds a material whose file is exactly `file`; false when the query
    // cannot be prepared.
    bool MaterialExists(int32_t groupId, std::u16string_view file);
    // Copies a material into another group as a new material (same name, flag, file, digest, poster
    // and description; new id; no snapshot). False when the group already holds its file or the
    // material does not exist. On success *newId (when given) is the copy's id.
    bool CopyMaterial(int32_t id, int32_t targetGroupId, int32_t* newId = nullptr);

    // ---- Add procedures ----
    // Adds a picture or video file to a picture-and-video group. E_FAIL for a file of another kind
    // (by extension), one the group already holds, or when the catalogue refuses the write; S_OK
    // otherwise, also when the file cannot be inspected (then nothing is added). The material gets
    // its description ("Size: 800*600", "Video: 1280*720, 25.00fps Audio: 16bits,44100Hz Duration:
    // 12sec", ...), a 96 x 96 JPEG poster "<temp folder><id>_Poster.jpg" and, for a video, a
    // full-size JPEG snapshot "<temp folder><id>.jpg" of the frame 10 s in (half way into shorter
    // videos); a picture that cannot be made is left unset. The video view is then told
    // (ITavoMaterialView::OnMaterialAdded). Needs TavoMedia started (InitTavoMediaLib).
    HRESULT AddVisualFile(int32_t groupId, std::u16string_view path);
    // Adds an audio file (or the sound of a video file) to a music group, as above, with the
    // description "Audio: 16bits,44100Hz Duration: 5sec" and the audio poster; tells the audio view.
    HRESULT AddAudioFile(int32_t groupId, std::u16string_view path);
    // Makes the poster of a picture or video material again (its cached poster was removed):
    // "<temp folder><id>_Poster.jpg" from the material's file, stored as its poster. True with the
    // new path in `poster`; false when the material is unknown, is audio (its poster is shipped) or
    // its file cannot be read.
    bool RemakePoster(int32_t materialId, std::u16string& poster);

    // ---- Texts and paths ----
    // The text of the node `key` (relative to the document element) of the text file; empty when
    // there is no text file, it cannot be read or has no such node. The file is read anew each time.
    std::u16string LookupText(std::u16string_view key) const;
    // The same lookup in another text file (the material windows' skin file).
    static std::u16string LookupTextIn(std::u16string_view file, std::u16string_view key);
    // A stored path of `material` made usable: base folder + path for a built-in material, the path
    // itself for the user's.
    std::u16string ResolvePath(const MaterialRecord& material, std::u16string_view stored) const;
    // A drag item for a material (paths resolved); the caller owns it. Null when it does not exist.
    std::unique_ptr<CTavoMaterialInfo> MakeMaterialInfo(int32_t materialId);

    const std::u16string& TextFile() const { return m_textFile; }
    const std::u16string& BaseFolder() const { return m_baseFolder; }
    const std::u16string& TempFolder() const { return m_tempFolder; }
    const std::u16string& AudioPoster() const { return m_audioPoster; }
    IPictavoCtrl* PictavoCtrl() const { return m_pictavoCtrl; }

private:
    struct Db;

    void tellViews(int32_t mainId, const MaterialRecord& material);

    Folders m_folders;
    std::u16string m_textFile;
    std::u16string m_baseFolder;
    std::u16string m_tempFolder;
    std::u16string m_audioPoster;
    IPictavoCtrl* m_pictavoCtrl = nullptr;
    std::unique_ptr<Db> m_db;
    std::unique_ptr<ITavoMaterialView> m_videoView;
    std::unique_ptr<ITavoMaterialView> m_audioView;
};
