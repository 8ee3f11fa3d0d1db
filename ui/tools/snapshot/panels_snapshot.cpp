// tavoui-panels-snapshot: renders the left-hand panels of the main window offscreen into PNG files
// with sample content, so that a person can look at them.
//
//   QT_QPA_PLATFORM=offscreen tavoui-panels-snapshot <output folder>
//
// Writes material-windows.png (the video and the audio material window on a fresh catalogue with a
// group of the user's pictures), transition-panel.png (the transition panel showing a selected
// SMPTE wipe), property-panel.png (the property panel with a picture clip selected) and
// property-panel-caption.png (the same with a caption selected).
#include "data/tavo_data.h"
#include "graph/media_type.h"
#include "material/i_tavo_material_wnd.h"
#include "material/tavo_material_ctrl.h"
#include "media/tavo_media.h"
#include "plug/plug.h"
#include "property_panel/i_property_ui.h"
#include "transition_panel/i_material_ui.h"
#include "ui/tavo_ui.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QImage>
#include <QLinearGradient>
#include <QListWidget>
#include <QPainter>
#include <cstdio>
#include <dlfcn.h>

namespace {

// PICTAVO_APP_DIR is fixed at build time. Every skin, data file and plug-in module below is found
// relative to it.
QString appDir() {
    return QStringLiteral(PICTAVO_APP_DIR);
}
QString dataDir() {
    return appDir() + QStringLiteral("/sys/soft/Pictavo");
}
// The returned std::u16string is a temporary that lives until the end of the full expression. A
// .c_str() taken from it is therefore valid only inside the call it is passed to, which is how
// every caller here uses it.
std::u16string u16(const QString& s) {
    return s.toStdU16String();
}

// Spins the event loop for msecs (400 by default) in slices of at most 20 ms. This gives panels
// and material windows time to lay out and load their pictures before a grab.
void settle(int msecs = 400) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < msecs)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
}

// Shows the widget, settles for 400 ms and then grabs it. On a write failure it prints the path
// and returns false.
bool save(QWidget& w, const QString& path) {
    w.show();
    settle();
    const bool ok = w.grab().save(path, "PNG");
    if (!ok)
        std::fprintf(stderr, "tavoui-panels-snapshot: cannot write %s\n", qPrintable(path));
    return ok;
}

// A sample picture: a sky-to-ground gradient with a sun, in a given hue.
QString samplePicture(const QString& folder, const QString& name, int hue) {
    // The three gradient stops move round the hue circle by 0, 30 and 90 degrees, wrapping with %
    // 360. For example, hue 210 gives stops at 210, 240 and 300.
    QImage img(640, 480, QImage::Format_RGB32);
    QPainter p(&img);
    QLinearGradient g(0, 0, 0, 480);
    g.setColorAt(0, QColor::fromHsv(hue, 120, 240));
    g.setColorAt(0.6, QColor::fromHsv((hue + 30) % 360, 160, 200));
    g.setColorAt(1, QColor::fromHsv((hue + 90) % 360, 200, 90));
    p.fillRect(img.rect(), g);
    p.setBrush(QColor(255, 230, 150));
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPointF(460, 170), 60, 60);
    // The painter is ended before the save, so all drawing is finished in the image that gets
    // written.
    p.end();
    const QString path = folder + QLatin1Char('/') + name;
    img.save(path);
    return path;
}

// Gives a material window its skin: group glyphs, layout, search box, add and delete buttons, all
// from the MaterialUI skin folder, plus texts from the given file. The video flag changes only the
// placeholder and button labels. main calls this before Create.
void configure(ITavoMaterialWnd* w, bool video, const QString& texts) {
    const QString skin = dataDir() + QStringLiteral("/Skins/MaterialUI/");
    // Turns a bare file name into the UTF-16 path of that file inside the skin folder.
    auto s = [&](const char* name) { return u16(skin + QString::fromLatin1(name)); };
    w->SetGroupGlyphs(s("Minus.gif").c_str(), s("Plus.gif").c_str());
    w->SetLayout(24, 28, 7, 3, 6, 19, 19, 33, 4, -41, 20);
    w->SetSearchBox(s("search.png").c_str(), s("lframe.png").c_str(), s("mframe.png").c_str(),
                    s("rframe.png").c_str(), video ? u"Search Video" : u"Search Audio");
    w->SetAddButton(s("+1.png").c_str(), s("+2.png").c_str(), s("+3.png").c_str(),
                    video ? u"Add Video Group" : u"Add Audio Group");
    w->SetDeleteButton(s("-1.png").c_str(), s("-2.png").c_str(), s("-3.png").c_str(),
                       u"Delete Selected Group Or Materials");
    w->SetSkinFile(u16(texts).c_str());
}

// Loads the module from PlugDll with RTLD_NOW, so unresolved symbols fail here and dlerror's
// message is printed. The handle is only tested, not stored. Plug::CreatePlug then creates the
// object registered as name, and static_cast requires T to match the type that name creates.
template <class T> T* createPlug(const char* module, const char* name) {
    if (!dlopen(qPrintable(appDir() + QStringLiteral("/PlugDll/") + QString::fromLatin1(module)), RTLD_NOW)) {
        std::fprintf(stderr, "tavoui-panels-snapshot: %s\n", dlerror());
        return nullptr;
    }
    return static_cast<T*>(Plug::CreatePlug(name));
}

} // namespace

// Exits with 2 on a usage error and 1 when the UI configuration cannot be loaded or any picture
// fails. Otherwise it exits with 0.
int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: tavoui-panels-snapshot <output folder>\n");
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    // mkpath also creates the intermediate work folder. The generated pictures for both the
    // catalogue and the project are written here.
    QDir().mkpath(out + QStringLiteral("/work/media"));
    const QString media = out + QStringLiteral("/work/media");
    InitTavoMediaLib();
    InitTavoUILib();
    InitTavoMeterialLib();
    // The second argument points the configuration at a projects folder inside the output's work
    // area.
    if (LoadTavoUIConfig(u16(dataDir() + QStringLiteral("/Skins/TavoUI/config.xml")).c_str(),
                         u16(out + QStringLiteral("/work/projects/")).c_str()) != S_OK) {
        std::fprintf(stderr, "tavoui-panels-snapshot: cannot load the editing controls' configuration\n");
        return 1;
    }
    bool ok = true;

    // The material windows on a fresh catalogue.
    QFile::remove(out + QStringLiteral("/work/material.db"));
    // The database was removed just above, so each run starts with a catalogue that holds only the
    // Holiday group and its four pictures.
    ITavoMaterialCtrl* material = nullptr;
    CreateTavoMaterialCtrl(&material, u16(out + QStringLiteral("/work/material.db")).c_str());
    const QString texts = dataDir() + QStringLiteral("/Skins/TavoUI/messagebox.xml");
    material->SetTextFile(u16(texts).c_str());
    material->SetTempFolder(u16(out + QStringLiteral("/work/cache/")).c_str());
    // The concrete catalogue is reached through the interface, so the group and files can be added
    // directly.
    CTavoMaterialCtrl* catalogue = CTavoMaterialCtrl::FromInterface(material);
    MaterialGroup holiday;
    holiday.name = u"Holiday";
    holiday.mainId = 1;
    catalogue->AddGroup(holiday);
    const char* names[] = {"Lake at dawn.png", "Harbour.png", "Old town at night with lanterns.png",
                           "Dunes.png"};
    // Hues 0, 70, 140 and 210 give each of the four pictures a different colour.
    for (int i = 0; i < 4; ++i)
        catalogue->AddVisualFile(holiday.id,
                                 u16(samplePicture(media, QString::fromLatin1(names[i]), i * 70)));
    QWidget materialHost;
    // Two 250-wide windows with a 10-pixel gap: the left one spans 0 to 250 and the right one 260
    // to 510, giving a host width of 510.
    materialHost.resize(2 * 250 + 10, 760);
    QPalette backdrop = materialHost.palette();
    backdrop.setColor(QPalette::Window, QColor(0xDD, 0xE1, 0xE6));
    materialHost.setPalette(backdrop);
    // Auto-filling the host paints the grey window colour behind and between the two windows.
    materialHost.setAutoFillBackground(true);
    ITavoMaterialWnd* videoWnd = nullptr;
    ITavoMaterialWnd* audioWnd = nullptr;
    material->GetVideoWnd(&videoWnd);
    material->GetAudioWnd(&audioWnd);
    configure(videoWnd, true, texts);
    configure(audioWnd, false, texts);
    const pt::Rect left{0, 0, 250, 760}, right{260, 0, 510, 760};
    // Both windows are created after configure has set their skins. Refresh then loads the
    // catalogue contents into them.
    videoWnd->Create(0x50000000, &left, &materialHost, 1);
    audioWnd->Create(0x50000000, &right, &materialHost, 2);
    videoWnd->Refresh();
    audioWnd->Refresh();
    // ok is on the right of &&, so this save runs even after an earlier failure.
    ok = save(materialHost, out + QStringLiteral("/material-windows.png")) && ok;

    // A project with two pictures and the transition between them.
    IPictavoCtrl* ctrl = nullptr;
    CreateTavoUIPictavoCtrl(&ctrl);
    ctrl->NewProject();
    ctrl->AddVisualFile(0, -1, u16(samplePicture(media, QStringLiteral("Meadow.png"), 100)).c_str(), 0);
    ctrl->AddVisualFile(0, -1, u16(samplePicture(media, QStringLiteral("Coast.png"), 200)).c_str(), 0);
    ITavoProject* project = nullptr;
    ITavoVideoGroup* group = nullptr;
    ITavoVideoClip* first = nullptr;
    ITavoVideoTrans* transition = nullptr;
    ctrl->GetProject(&project);
    project->GetVideoGroup(&group);
    group->GetClipAt(0, 0, &first);
    // The transition follows the first clip, so it sits between the two pictures. It may be null,
    // which is checked below.
    first->GetNextTransition(&transition);

    // The transition panel showing a five-point-star wipe.
    QWidget transferHost;
    transferHost.resize(245, 528);
    QWidget* transferForm = nullptr;
    auto* materialUI = createPlug<I_MaterialUI>("libPictavoMaterialUI.so", "MaterialUI");
    // The panel is grabbed only when the plug-in loaded, a transition exists and CreatePanel
    // succeeds. Otherwise this picture counts as failed.
    if (materialUI && transition && materialUI->CreatePanel(&app, &transferHost, &transferForm)) {
        transferForm->resize(245, 528);
        ITavoDataParams* params = nullptr;
        // The params object is created, filled, handed to the transition and removed right after
        // SetParams. The values are passed as given.
        CreateTavoParams(&params);
        params->PutLong(u"MaskNum", 128);
        params->PutLong(u"Duration", 3);
        params->PutLong(u"ReplicateX", 2);
        transition->SetParams(params);
        RemoveTavoParams(&params);
        transition->GetPropertyBag()->PutString(u"/Transition/Action",
                                                u"{DE75D012-7A65-11D2-8CEA-00A0C9441E20}");
        // Shown after the params and the action are set, so the panel reflects them.
        materialUI->ShowTransition(transition);
        // If the panel has a list named ListView1, its current item is scrolled into view so the
        // selection appears in the grab.
        if (auto* list = transferForm->findChild<QListWidget*>(QStringLiteral("ListView1")))
            list->scrollToItem(list->currentItem());
        ok = save(transferHost, out + QStringLiteral("/transition-panel.png")) && ok;
    } else {
        ok = false;
    }

    // The property panel with the first picture selected.
    QWidget propertyHost;
    propertyHost.resize(300, 640);
    QWidget* propertyForm = nullptr;
    auto* propertyUI = createPlug<I_PropertyUI>("libPictavoPropertyUI.so", "PropertyUI");
    if (propertyUI && propertyUI->CreatePanel(&app, &propertyHost, &propertyForm)) {
        propertyForm->resize(300, 640);
        propertyUI->SetPictavoCtrl(propertyForm, ctrl);
        // The selection is sent after SetPictavoCtrl has tied the panel to the controller. The
        // brightness is changed after selecting and before the grab.
        ctrl->Notify(nullptr, kTavoKindVideoClip, SyncSelected, first);
        first->GetPropertyBag()->PutLong(u"/VisualEffect/BrightnessContrast/brightness", 24);
        ok = save(propertyHost, out + QStringLiteral("/property-panel.png")) && ok;
        // A caption: colours, font, opacity and layout.
        ctrl->AddSampleText(0, -1);
        // The same host is grabbed again after AddSampleText.
        ok = save(propertyHost, out + QStringLiteral("/property-panel-caption.png")) && ok;
        // Each panel is destroyed before its plug-in object is released.
        propertyUI->DestroyPanel(&propertyForm);
        propertyUI->Release();
    } else {
        ok = false;
    }
    if (materialUI) {
        materialUI->DestroyPanel(&transferForm);
        materialUI->Release();
    }
    // The controller is released after the panels that were given it. The material windows are
    // destroyed before the catalogue that owns them is closed.
    ctrl->Release();
    videoWnd->Destroy();
    audioWnd->Destroy();
    CloseTavoMaterialCtrl(&material);
    return ok ? 0 : 1;
}
