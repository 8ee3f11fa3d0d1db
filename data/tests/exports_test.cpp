// The library as a separately built program sees it: loaded with dlopen, driven only through the
// entry points resolved by name and the interfaces they hand out.
#include <dlfcn.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include <gtest/gtest.h>

#include "data/tavo_data.h"

namespace {

// RTLD_NOW resolves every symbol when the library opens, so a missing dependency fails at once.
// RTLD_LOCAL keeps the library's symbols out of the global scope, so the test can reach them only
// through dlsym.
struct Lib {
    void* handle = dlopen(PICTAVO_APP_DIR "/dll/libTavoData.so", RTLD_NOW | RTLD_LOCAL);
    ~Lib() {
        if (handle)
            dlclose(handle);
    }
    template <class F>
    F* get(const char* name) {
        // Returns null when the name is not exported.
        return reinterpret_cast<F*>(dlsym(handle, name));
    }
};

} // namespace

TEST(Exports, TheTenEntryPointsDriveAProject) {
    Lib lib;
    ASSERT_NE(lib.handle, nullptr) << dlerror();
    auto init = lib.get<decltype(InitTavoDataLib)>("InitTavoDataLib");
    auto uninit = lib.get<decltype(UninitTavoDataLib)>("UninitTavoDataLib");
    auto loadInfo = lib.get<decltype(LoadTavoDataInfoLib)>("LoadTavoDataInfoLib");
    auto unloadInfo = lib.get<decltype(UnloadTavoDataInfoLib)>("UnloadTavoDataInfoLib");
    auto create = lib.get<decltype(CreateTavoProject)>("CreateTavoProject");
    auto load = lib.get<decltype(LoadTavoProject)>("LoadTavoProject");
    auto save = lib.get<decltype(SaveTavoProject)>("SaveTavoProject");
    auto close = lib.get<decltype(CloseTavoProject)>("CloseTavoProject");
    auto createParams = lib.get<decltype(CreateTavoParams)>("CreateTavoParams");
    auto removeParams = lib.get<decltype(RemoveTavoParams)>("RemoveTavoParams");
    // Each of the ten entry points must resolve.
    for (void* f : {(void*)init, (void*)uninit, (void*)loadInfo, (void*)unloadInfo, (void*)create, (void*)load,
                    (void*)save, (void*)close, (void*)createParams, (void*)removeParams})
        ASSERT_NE(f, nullptr);
    // Nothing else is exported.
    EXPECT_EQ(dlsym(lib.handle, "_ZN4tavo11formatDoubleEd"), nullptr);

    EXPECT_EQ(init(), S_OK);
    ASSERT_EQ(loadInfo(u"" PICTAVO_APP_DIR "/sys/soft/Pictavo/TavoData/"), S_OK);

    namespace fs = std::filesystem;
    // The folder is emptied first, so files left by an earlier run cannot affect the result.
    const fs::path dir = fs::path(PICTAVO_TEST_DIR) / "tavo-data" / "exports";
    fs::remove_all(dir);
    fs::create_directories(dir);
    // The temporary ofstream is closed at the end of this statement, so the minimal template (one
    // video track) is complete on disk before load reads it.
    std::ofstream(dir / "template.ptprj") << "<Pictavo><Video><Track level=\"0\"/></Video></Pictavo>";

    ITavoProject* project = nullptr;
    ASSERT_EQ(create(&project), S_OK);
    ASSERT_EQ(load(project, (u"" PICTAVO_TEST_DIR "/tavo-data/exports/template.ptprj")), S_OK);
    ITavoVideoGroup* video = nullptr;
    ASSERT_EQ(project->GetVideoGroup(&video), S_OK);
    ITavoDataParams* params = nullptr;
    ASSERT_EQ(createParams(&params), S_OK);
    params->SetLong(u"Duration", 2);
    TavoImageInfo img{};
    img.duration = 30000000;
    TavoTransDesc d{};
    d.duration = 10000000;
    ITavoVideoClip* clip = nullptr;
    // The clip's image lasts 30000000 and its transition 10000000.
    ASSERT_EQ(video->InsertPictureClip(0, -1, u"/p.png", &img, &d, params, &clip), S_OK);
    EXPECT_EQ(removeParams(&params), S_OK);
    // The render duration equals the image's 30000000; the transition adds nothing to it.
    EXPECT_EQ(project->GetRenderDuration(), 30000000);
    EXPECT_EQ(save(project, (u"" PICTAVO_TEST_DIR "/tavo-data/exports/out.ptprj")), S_OK);
    // After the save, the project's name is the saved file's base name without its extension.
    EXPECT_EQ(std::u16string(project->GetName()), u"out");
    // Closing also clears the caller's pointer.
    EXPECT_EQ(close(&project), S_OK);
    EXPECT_EQ(project, nullptr);
    // Teardown runs in the reverse order of the setup calls.
    EXPECT_EQ(unloadInfo(), S_OK);
    EXPECT_EQ(uninit(), S_OK);
}
