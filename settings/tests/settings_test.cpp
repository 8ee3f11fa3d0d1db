// The key table against the shipped schemas, the reader and the frozen bag against live clips, and
// a follower publishing snapshots while another thread takes them.
#include "../../data/tests/test_util.h"
#include "component/text.h"
#include "settings/clip_settings.h"
#include "settings/frozen_clip.h"
#include "settings/values.h"

#include <atomic>
#include <gtest/gtest.h>
#include <map>
#include <pugixml.hpp>
#include <thread>

using namespace pt::settings;
using namespace tavotest;

namespace {

class SettingsEnv : public ::testing::Environment {
public:
    // Loads the shipped schema folder once, before any test runs, and requires S_OK.
    void SetUp() override { ASSERT_EQ(LoadTavoDataInfoLib(shippedSchemaFolder().c_str()), S_OK); }
};
// Registered during static initialisation; googletest owns the environment from here on.
const auto* g_env = ::testing::AddGlobalTestEnvironment(new SettingsEnv);

TavoValueType typeOfSchemaValue(const std::string& v) {
    static const std::map<std::string, TavoValueType> types{{"string", kTavoTypeString},
                                                            {"long", kTavoTypeLong},
                                                            {"ulong", kTavoTypeULong},
                                                            {"int64", kTavoTypeInt64},
                                                            {"double", kTavoTypeDouble}};
    const auto it = types.find(v);
    // Any other value name, an empty attribute included, gives kTavoTypeNone.
    return it == types.end() ? kTavoTypeNone : it->second;
}

// Every property path of a shipped schema file with its value type.
std::map<std::u16string, TavoValueType> schemaPaths(const char* file) {
    pugi::xml_document doc;
    // A load failure is reported but not fatal here. The empty map that results trips the caller's
    // ASSERT_FALSE(paths.empty()).
    EXPECT_TRUE(doc.load_file((std::string(PICTAVO_APP_DIR "/sys/soft/Pictavo/TavoData/") + file).c_str()))
        << file;
    std::map<std::u16string, TavoValueType> out;
    // The generic lambda is passed itself so that it can recurse. Each Group adds its name to the
    // prefix and each Property becomes a path, so Group VisualEffect, then Group Mosaic, then
    // Property block gives /VisualEffect/Mosaic/block. Other elements are skipped, and a repeated
    // path keeps the last type read.
    auto walk = [&](auto&& self, pugi::xml_node node, const std::string& prefix) -> void {
        for (pugi::xml_node c : node.children()) {
            const std::string name = c.attribute("name").as_string();
            if (std::string(c.name()) == "Group")
                self(self, c, prefix + "/" + name);
            else if (std::string(c.name()) == "Property")
                out[pt::toUtf16(prefix + "/" + name)] = typeOfSchemaValue(c.attribute("value").as_string());
        }
    };
    // Walks from the root element with an empty prefix, so every path starts with a slash.
    walk(walk, doc.child("PropertyInfo"), "");
    return out;
}

struct SchemaFile {
    Kind kind;
    const char* file;
};
constexpr SchemaFile kSchemas[] = {{Kind::Video, "vclip.ptdt.xml"},
                                   {Kind::Picture, "pclip.ptdt.xml"},
                                   {Kind::Text, "tclip.ptdt.xml"},
                                   {Kind::Audio, "aclip.ptdt.xml"},
                                   {Kind::Transition, "vtrans.ptdt.xml"}};

// The table names exactly the schemas' paths, each with the schema's type, for exactly the kinds
// whose schema has it: a misspelt path, a wrong type or a missing kind fails here.
TEST(KeyTable, MatchesTheShippedSchemas) {
    for (const SchemaFile& s : kSchemas) {
        const auto paths = schemaPaths(s.file);
        ASSERT_FALSE(paths.empty()) << s.file;
        for (const PathInfo& row : pathTable()) {
            const auto it = paths.find(row.path);
            // A row whose key this kind lacks must be absent from the schema; otherwise the schema
            // has a path the table does not give this kind.
            if (!hasKey(s.kind, row.key)) {
                EXPECT_EQ(it, paths.end())
                    << s.file << " has " << pt::toUtf8(row.path) << " but the table leaves it out";
                continue;
            }
            ASSERT_NE(it, paths.end()) << s.file << " has no " << pt::toUtf8(row.path);
            EXPECT_EQ(it->second, row.type) << s.file << " " << pt::toUtf8(row.path);
        }
        // Checks the reverse direction: every schema path must map to some key, with Key::Count
        // meaning none.
        for (const auto& [path, type] : paths)
            EXPECT_NE(keyOf(path), Key::Count) << "the table lacks " << pt::toUtf8(path) << " of " << s.file;
    }
}

TEST(KeyTable, KeysAndPathsRoundTrip) {
    for (const PathInfo& row : pathTable())
        EXPECT_EQ(keyOf(row.path), row.key) << pt::toUtf8(row.path);
    // Lookup is case-sensitive, and an empty path is no key; both answer the Key::Count sentinel.
    EXPECT_EQ(keyOf(u"/Crop/left"), Key::Count); // exact spelling only
    EXPECT_EQ(keyOf(u""), Key::Count);
}

// A picture clip with every kind of value changed from its default.
ITavoVideoClip* editedPicture(ProjectHolder& p) {
    // The clip is four seconds long with a one-second transition; the reader tests expect these
    // durations back.
    const TavoImageInfo image = imageInfo(4 * kSec);
    const TavoTransDesc trans = transDesc(kSec);
    ITavoVideoClip* clip = nullptr;
    // The non-ASCII source name checks that text comes back unchanged through the bag and the
    // reader.
    EXPECT_EQ(p.videoTrack()->InsertPictureClip(-1, u"/media/ü pic.jpg", &image, &trans, nullptr, &clip),
              S_OK);
    IPtDataPropertyBag* bag = clip->GetPropertyBag();
    // Sets one value of each type the picture schema uses (doubles, unsigned longs and a signed
    // long), each away from its default.
    EXPECT_EQ(bag->SetDouble(u"/Crop/Left", 0.25), S_OK);
    EXPECT_EQ(bag->SetDouble(u"/Crop/Width", 0.5), S_OK);
    EXPECT_EQ(bag->SetULong(u"/Rotate/Degree", 90), S_OK);
    EXPECT_EQ(bag->SetULong(u"/VisualEffect/Mosaic/Enable", 1), S_OK);
    EXPECT_EQ(bag->SetLong(u"/VisualEffect/Mosaic/block", 12), S_OK);
    EXPECT_EQ(bag->SetULong(u"/Motion/Style", 3), S_OK);
    return clip;
}

TEST(Reader, ReadsEveryValueOfALiveClip) {
    ProjectHolder p;
    ITavoVideoClip* clip = editedPicture(p);
    const SettingsPtr s = readVideoClip(clip);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->kind(), Kind::Picture);
    EXPECT_EQ(s->mediaKind(), uint32_t(kTavoMediaPicture));
    EXPECT_EQ(s->text(Key::SourceFile), u"/media/ü pic.jpg");
    EXPECT_EQ(s->timing().renderDuration, 4 * kSec);
    // Only left and width were set, so the other two fields show their defaults.
    EXPECT_EQ(s->crop(), (Crop{0.25, 0, 0.5, 1}));
    const VisualEffects fx = s->effects();
    EXPECT_EQ(fx.rotateDegree, 90u);
    EXPECT_TRUE(fx.pixels.mosaic);
    EXPECT_EQ(fx.pixels.mosaicBlock, 12);
    EXPECT_EQ(s->ulong(Key::MotionStyle), 3u);

    // The frozen bag answers every path of the schema exactly as the live bag does.
    const CellPtr cell = cellOf(clip);
    ASSERT_TRUE(cell);
    // The frozen clip is built from the clip's cell, not from the clip itself.
    const auto frozen = freezeVideoClip(cell);
    IPtDataPropertyBag* live = clip->GetPropertyBag();
    IPtDataPropertyBag* ice = frozen->GetPropertyBag();
    // Compares both the result codes and the values path by path, so any path the frozen bag
    // answers differently fails.
    for (const auto& [path, type] : schemaPaths("pclip.ptdt.xml")) {
        switch (type) {
        case kTavoTypeString: {
            const char16_t *a = nullptr, *b = nullptr;
            EXPECT_EQ(live->GetString(path.c_str(), &a), ice->GetString(path.c_str(), &b));
            // A null string counts as empty on either side, so only the content is compared.
            EXPECT_EQ(std::u16string(a ? a : u""), std::u16string(b ? b : u"")) << pt::toUtf8(path);
            break;
        }
        case kTavoTypeDouble:
            // The Value getters get nullptr as their second argument and return the value
            // directly.
            EXPECT_EQ(live->GetDoubleValue(path.c_str(), nullptr),
                      ice->GetDoubleValue(path.c_str(), nullptr));
            break;
        case kTavoTypeInt64:
            EXPECT_EQ(live->GetInt64Value(path.c_str(), nullptr), ice->GetInt64Value(path.c_str(), nullptr));
            break;
        case kTavoTypeULong:
            EXPECT_EQ(live->GetULongValue(path.c_str(), nullptr), ice->GetULongValue(path.c_str(), nullptr));
            break;
        // Long paths take this branch, and so does any path whose schema type was not recognised.
        default:
            EXPECT_EQ(live->GetLongValue(path.c_str(), nullptr), ice->GetLongValue(path.c_str(), nullptr));
        }
    }
    EXPECT_EQ(frozen->GetMediaKind(), clip->GetMediaKind());
    EXPECT_EQ(frozen->GetType(), clip->GetType());
    // A frozen clip hands back its own cell; reading it again costs nothing.
    EXPECT_EQ(cellOf(frozen.get()), cell);
}

TEST(FrozenBag, RefusesWritesAndAnswersLikeTheLiveBag) {
    ProjectHolder p;
    ITavoVideoClip* clip = editedPicture(p);
    const auto frozen = freezeVideoClip(cellOf(clip));
    IPtDataPropertyBag* live = clip->GetPropertyBag();
    IPtDataPropertyBag* ice = frozen->GetPropertyBag();
    double d = 0;
    uint32_t u = 0;
    struct Case {
        const char* what;
        HRESULT liveResult;
        HRESULT frozenResult;
    };
    // Every call runs while the array is built, so both bags are asked the same four questions
    // before any comparison. Only the result codes are compared.
    const Case cases[] = {
        {"unknown path", live->GetDouble(u"/Crop/Nowhere", &d), ice->GetDouble(u"/Crop/Nowhere", &d)},
        {"path of another kind", live->GetULong(u"/Font/Size", &u), ice->GetULong(u"/Font/Size", &u)},
        {"wrong type", live->GetULong(u"/Crop/Left", &u), ice->GetULong(u"/Crop/Left", &u)},
        {"null out", live->GetDouble(u"/Crop/Left", nullptr), ice->GetDouble(u"/Crop/Left", nullptr)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.liveResult, c.frozenResult) << c.what;
    // Writes through the frozen bag fail. A known path gives E_ACCESSDENIED through either setter
    // name, and an unknown path gives E_INVALIDARG.
    EXPECT_EQ(ice->SetDouble(u"/Crop/Left", 0.5), E_ACCESSDENIED);
    EXPECT_EQ(ice->PutULong(u"/Rotate/Degree", 180), E_ACCESSDENIED);
    EXPECT_EQ(ice->SetDouble(u"/Crop/Nowhere", 0.5), E_INVALIDARG);
    // The refused write left the frozen value at editedPicture's 0.25.
    EXPECT_EQ(ice->GetDoubleValue(u"/Crop/Left", nullptr), 0.25);
    ITavoVideoTrack* track = nullptr;
    // A frozen clip answers S_FALSE for its track and leaves the out pointer null.
    EXPECT_EQ(frozen->GetTrack(&track), S_FALSE);
    EXPECT_EQ(track, nullptr);
}

TEST(Reader, TransitionsAndTheirParameters) {
    ProjectHolder p;
    ITavoVideoClip* clip = editedPicture(p);
    ITavoVideoTrans* trans = nullptr;
    ASSERT_EQ(clip->GetNextTransition(&trans), S_OK);
    ITavoDataParams* params = nullptr;
    ASSERT_EQ(CreateTavoParams(&params), S_OK);
    // Sets one parameter of each kind, in an order other than the one the reader returns.
    params->SetLong(u"MaskNum", 7);
    params->SetString(u"Motion", u"out");
    params->SetDouble(u"Scale", 1.5);
    ASSERT_EQ(trans->SetParams(params), S_OK);
    // Released after SetParams, so the reader can only see what the transition kept.
    RemoveTavoParams(&params);

    const SettingsPtr s = readTransition(trans);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->kind(), Kind::Transition);
    EXPECT_EQ(s->text(Key::TransitionAction), u"{AF279B30-86EB-11D1-81BF-0000F87557DB}");
    EXPECT_EQ(s->timing().renderDuration, kSec);
    // Motion is a string, so it comes first although it was set second; MaskNum and then Scale
    // follow.
    ASSERT_EQ(s->params().size(), 3u); // strings first, then long, then double
    EXPECT_EQ(s->params()[0].name, u"Motion");
    EXPECT_EQ(s->params()[0].text, u"out");
    EXPECT_EQ(s->params()[1].integer, 7);
    EXPECT_EQ(s->params()[2].number, 1.5);
}

TEST(Reader, NullBagGivesTheTableDefaults) {
    // With no bag every value is the table's default, and a snapshot is still built for the kind.
    const SettingsPtr s = readBag(nullptr, Kind::Text);
    const CaptionStyle c = s->caption();
    EXPECT_EQ(c.fontSize, 16u);
    EXPECT_EQ(c.foregroundOpacity, 255u);
    EXPECT_EQ(c.haloSize, 1u);
    EXPECT_EQ(readBag(nullptr, Kind::Video)->crop(), Crop{});
    // A null clip, unlike a null bag, gives no snapshot at all.
    EXPECT_EQ(readVideoClip(nullptr), nullptr);
}

// Typed reads and writes by key: the bag's value, else the table's default; writes are the bag's.
TEST(Values, ReadAndWriteByKeyWithTheTablesDefaults) {
    // With a null bag every typed getter gives the table default, an empty text included, and a
    // write answers E_POINTER.
    EXPECT_EQ(getULong(nullptr, Key::FontSize), 16u);
    EXPECT_EQ(getDouble(nullptr, Key::CropWidth), 1.0);
    EXPECT_EQ(getInt64(nullptr, Key::RenderStart), 0);
    EXPECT_EQ(getText(nullptr, Key::Caption), u"");
    EXPECT_EQ(setULong(nullptr, Key::FontSize, 20), E_POINTER);

    ProjectHolder p;
    ITavoVideoClip* clip = editedPicture(p);
    IPtDataPropertyBag* bag = clip->GetPropertyBag();
    EXPECT_EQ(getDouble(bag, Key::CropLeft), 0.25);
    EXPECT_EQ(getULong(bag, Key::RotateDegree), 90u);
    EXPECT_EQ(getLong(bag, Key::MosaicBlock), 12);
    EXPECT_EQ(getInt64(bag, Key::RenderDuration), 4 * kSec);
    EXPECT_EQ(getText(bag, Key::SourceFile), u"/media/ü pic.jpg");
    // A key the picture's schema lacks, or asked with another type: the default.
    EXPECT_EQ(getULong(bag, Key::FontSize), 16u);
    // CropLeft is a double path, so the ULong call fails and gives the default 0 instead of 0.25.
    EXPECT_EQ(getULong(bag, Key::CropLeft), 0u);

    EXPECT_EQ(setLong(bag, Key::MosaicBlock, 20), S_OK);
    EXPECT_EQ(getLong(bag, Key::MosaicBlock), 20);
    EXPECT_EQ(setDouble(bag, Key::CropTop, 0.125), S_OK);
    EXPECT_EQ(getDouble(bag, Key::CropTop), 0.125);
    // The setters do not check the key against the kind; the bag itself refuses a path outside the
    // picture's schema.
    EXPECT_TRUE(FAILED(setULong(bag, Key::FontSize, 20))) << "not a path of a picture";
}

TEST(KeyTable, CategoriesByKeyAndByPath) {
    EXPECT_EQ(categoryOf(Key::CropLeft), Category::Crop);
    EXPECT_EQ(categoryOf(u"/VisualEffect/Mosaic/block"), Category::Look);
    EXPECT_EQ(categoryOf(u"/Rotate/Degree"), Category::Look);
    EXPECT_EQ(categoryOf(u"/Time/Trim/End"), Category::Trim);
    EXPECT_EQ(categoryOf(u"/Time/Render/Start"), Category::Placement);
    EXPECT_EQ(categoryOf(u"/Foreground/Color"), Category::Caption);
    EXPECT_EQ(categoryOf(u"/Layout/Left"), Category::Layout);
    // Category lookup by path uses the same exact spelling as keyOf, and the Count sentinel has no
    // category.
    EXPECT_EQ(categoryOf(u"/Crop/left"), Category::None);
    EXPECT_EQ(categoryOf(Key::Count), Category::None);
}

TEST(Follower, PublishesAfterEveryChangeAndStopsWhenGone) {
    ProjectHolder p;
    ITavoVideoClip* clip = editedPicture(p);
    const CellPtr cell = cellOf(clip);
    const auto frozen = freezeVideoClip(cell);
    {
        // The follower lives only inside this block, so the write after the block must not reach
        // the cell.
        ClipFollower follow(clip, cell);
        const uint64_t before = cell->version();
        ASSERT_EQ(clip->GetPropertyBag()->SetDouble(u"/Crop/Top", 0.125), S_OK);
        // Exactly one new version per successful write. It shows through the cell and through a
        // frozen clip made before the write.
        EXPECT_EQ(cell->version(), before + 1);
        EXPECT_EQ(cell->current()->crop().top, 0.125);
        EXPECT_EQ(frozen->GetPropertyBag()->GetDoubleValue(u"/Crop/Top", nullptr), 0.125);
        // A vetoed or failed write publishes nothing.
        EXPECT_NE(clip->GetPropertyBag()->SetDouble(u"/Crop/Nowhere", 1), S_OK);
        EXPECT_EQ(cell->version(), before + 1);
    }
    // Once the follower is gone, the cell keeps its last snapshot even though the live bag
    // changed.
    const uint64_t after = cell->version();
    ASSERT_EQ(clip->GetPropertyBag()->SetDouble(u"/Crop/Top", 0.5), S_OK);
    EXPECT_EQ(cell->version(), after);
    EXPECT_EQ(cell->current()->crop().top, 0.125);
}

// The owner thread writes the crop through the live bag (as the user interface does while a
// preview plays) while a streaming thread takes the newest snapshot at every "frame". The versions
// it sees only grow, every value it sees is one that was written, the last snapshot is the last
// write, and the run is clean under the thread sanitizer.
TEST(Follower, AnotherThreadTakesSnapshotsWhileTheOwnerWrites) {
    ProjectHolder p;
    ITavoVideoClip* clip = editedPicture(p);
    const CellPtr cell = cellOf(clip);
    ClipFollower follow(clip, cell);
    // The threads share state only through these atomics and the cell.
    std::atomic<bool> done{false};
    std::atomic<int> frames{0}, bad{0};
    std::thread streaming([&] {
        uint64_t seen = 0;
        while (!done.load()) {
            // Versions read one after another must never fall. seen starts at zero, so the first
            // read always passes.
            const uint64_t v = cell->version();
            if (v < seen)
                bad.fetch_add(1);
            seen = v;
            const Crop crop = cell->current()->crop();
            // Every value written lies in 0..0.25: editedPicture's 0.25 and 0, then f, which is at
            // most 99/400. Anything outside that range was never written.
            if (crop.left < 0 || crop.left > 0.25 || crop.top < 0 || crop.top > 0.25)
                bad.fetch_add(1);
            frames.fetch_add(1);
        }
    });
    IPtDataPropertyBag* bag = clip->GetPropertyBag();
    // Left is set to 0 before the loop, possibly while the streaming thread is already reading.
    ASSERT_EQ(bag->SetDouble(u"/Crop/Left", 0), S_OK);
    for (int i = 0; i < 2000; ++i) {
        // f cycles through 0, 0.0025, … 0.2475. The last iteration, i = 1999, writes 99/400 to
        // both fields.
        const double f = (i % 100) / 400.0;
        bag->SetDouble(u"/Crop/Left", f);
        bag->SetDouble(u"/Crop/Top", f);
    }
    // done is set only after the last write. The join then ends the streaming thread before the
    // final checks.
    done = true;
    streaming.join();
    EXPECT_GT(frames.load(), 0);
    EXPECT_EQ(bad.load(), 0);
    // The newest snapshot holds the final writes, from i = 1999.
    EXPECT_EQ(cell->current()->crop().left, 99 / 400.0);
    EXPECT_EQ(cell->current()->crop().top, 99 / 400.0);
}

} // namespace
