// The storyboard and the timeline as a host makes them: through libTavoUI.so's exports, with the
// project control of the same library.
#include "test_env.h"

#include <QWidget>
#include <cmath>

using namespace uitest;

namespace {

TEST(ViewExports, MadeDrivenAndReleasedThroughTheLibrary) {
    app();
    const QString work = scratch(QStringLiteral("views-export-work"));
    ASSERT_EQ(InitTavoUILib(), S_OK);
    ASSERT_EQ(LoadTavoUIConfig(u16(shippedConfig()).c_str(), u16(work).c_str()), S_OK);
    EXPECT_EQ(CreateTavoUIStoryboardWndCtrl(nullptr), E_POINTER);
    EXPECT_EQ(CreateTavoUITimelineWndCtrl(nullptr), E_POINTER);

    IPictavoCtrl* ctrl = nullptr;
    ASSERT_EQ(CreateTavoUIPictavoCtrl(&ctrl), S_OK);
    ASSERT_EQ(ctrl->NewProject(), S_OK);
    IPtStoryboardCtrl* board = nullptr;
    IPtTimelineCtrl* line = nullptr;
    ASSERT_EQ(CreateTavoUIStoryboardWndCtrl(&board), S_OK);
    ASSERT_EQ(CreateTavoUITimelineWndCtrl(&line), S_OK);

    QWidget parent;
    parent.resize(800, 600);
    const pt::Rect top{0, 0, 800, 300}, bottom{0, 300, 800, 600};
    EXPECT_EQ(board->Refresh(), E_FAIL); // no window yet
    ASSERT_EQ(board->Create(0x10000000, &top, &parent, 1), S_OK);
    EXPECT_EQ(board->Create(0x10000000, &top, &parent, 1), S_FALSE);
    ASSERT_EQ(line->Create(0, &bottom, &parent, 2), S_OK);
    EXPECT_FALSE(line->GetHwnd()->isVisibleTo(&parent));
    EXPECT_EQ(line->SetWindowPos(nullptr, 0, 300, 800, 300, 0x40), S_OK);
    EXPECT_TRUE(line->GetHwnd()->isVisibleTo(&parent));

    EXPECT_EQ(board->SetPictavoCtrl(nullptr), E_POINTER);
    EXPECT_EQ(board->SetPictavoCtrl(ctrl), S_OK);
    EXPECT_EQ(line->SetPictavoCtrl(ctrl), S_OK);
    EXPECT_EQ(board->SetPictavoCtrl(ctrl), S_OK); // again: registered once, still showing
    EXPECT_EQ(line->SetZoom(2.0), S_OK);
    EXPECT_EQ(line->SetZoom(std::nan("")), E_INVALIDARG);
    EXPECT_EQ(ctrl->AddText(0, -1, u"shown in both"), S_OK);
    EXPECT_EQ(board->Refresh(), S_OK);
    EXPECT_EQ(board->DetachPictavoCtrl(), S_OK);
    EXPECT_EQ(board->Release(), S_OK);
    // The released view is no longer told anything: the control goes on working.
    EXPECT_EQ(ctrl->AddText(1, -1, u"after"), S_OK);
    EXPECT_EQ(line->Release(), S_OK);
    EXPECT_EQ(ctrl->AddText(2, -1, u"after both"), S_OK);
    EXPECT_EQ(ctrl->Release(), S_OK);
    EXPECT_EQ(UnloadTavoUIConfig(), S_OK);
    EXPECT_EQ(UninitTavoUILib(), S_OK);
}

} // namespace
