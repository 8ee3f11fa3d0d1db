// The editing controls' configuration: skin geometry, pictures, colours, time-scale units and the
// language-dependent texts, read from "Skins/TavoUI/config.xml" by ReadTavoUIConfig.
//
// Rectangles are left, top, right, bottom with right and bottom exclusive. Picture paths are
// absolute (the configuration folder joined with the element text); an empty path means "draw
// nothing". Values are plain data owned by the library's one CTavoUIConfig (TavoUIConfig()); the
// widgets copy what they need when they are made, so a language reload does not change them.
// Threads: the user-interface thread only.
#pragma once

#include "component/hresult.h"
#include "graph/media_type.h"

#include <QPoint>
#include <QSize>
#include <QString>
#include <array>
#include <cstdint>
#include <vector>

namespace tavoui {

// Result of a configuration file that does not exist or cannot be read (the platform's "file not
// found" code).
constexpr HRESULT kConfigFileNotFound = static_cast<HRESULT>(0x80070002);

} // namespace tavoui

class CTavoUIConfig;

struct CPtButtonCfg {
    pt::Rect position;
    QString normal;  // idle picture
    QString active;  // mouse over
    QString disable; // disabled
    QString toolTip;
};

struct CPtSliderCfg {
    pt::Rect position;
    CPtButtonCfg thumb; // its position is the thumb's size and place
    pt::Rect progress;  // the track rectangle
    QString blank;      // empty track
    QString full;       // filled track
    QString toolTip;
};

struct CPtItemCfg {
    QString defaultImg;
    std::vector<QPoint> clipRgn;
    pt::Rect paintRect;
    pt::Rect videoRect; // current-item slot only
    QString notice;     // current-item slot only
};

struct CPtPreviewWndCfg {
    CTavoUIConfig* owner = nullptr;
    QSize backgroundSize;
    QString background;
    CPtItemCfg curItem, prevItem, nextItem;
    CPtButtonCfg grabBar, navPrevBtn, navNextBtn;
    struct TrimEdit {
        QString background;
        QSize size;
        CPtSliderCfg progressBar;
        pt::Rect trimBar;
        QString trimBarBackground;
        CPtButtonCfg trimStart, trimEnd;
        CPtButtonCfg play, pause, nextFrame, markIn, markOut, playSection, stop;
        pt::Rect trimTime, curTotal;
    } trimEdit;
    struct CtrlPanel {
        QString background;
        QSize size;
        CPtButtonCfg fullScreen, stop, slow, fast, play, pause, speakerOn, speakerOff;
        CPtSliderCfg volume;
    } ctrlPanel;
};

struct CPtCellCfg {
    pt::Rect position;
    pt::Rect poster;
    pt::Rect renderEdit;
};

struct CPtStoryboardWndCfg {
    CTavoUIConfig* owner = nullptr;
    QString videoboardBackground;
    QSize videoboardSize;
    CPtCellCfg videoClip, videoTrans;
    QString columnTrack, columnIndex, columnFile, columnDuration;
};

struct CPtTileCfg {
    pt::Rect rect;
    QString image;
};

struct CPtTimeScaleUnit {
    int32_t pixels = 0;
    int32_t ms = 0;
    int32_t interval = 0;
    int32_t showms = 0;
};

struct CPtTimelineWndCfg {
    CTavoUIConfig* owner = nullptr;
    CPtTileCfg label, content, labelEx, contentEx;
    pt::Rect timeScale;
    std::vector<CPtTimeScaleUnit> units;
    pt::Rect textSubLine[3];
    pt::Rect videoSubVideo, videoSubAudio;
    pt::Rect audioSubLine0;
    QString thumbFace;
    pt::Rect thumb;
    uint32_t syncLineColor = 0;
    pt::Rect syncLine;
};

// The transition icons by catalogue index (the order of the transition catalogue).
struct CPtTransUICfg {
    CTavoUIConfig* owner = nullptr;
    std::array<QString, 21> icons;
};

struct CTavoUICtrl {
    QString sampleText;
};

class CTavoUIConfig {
public:
    QString configFile;   // as passed in
    QString configFolder; // configFile up to its last '/', without it
    QString infoLibPath;  // folder of the property schemas
    QString prjTmplFile;  // project template of "new project"
    CPtPreviewWndCfg preview;
    CPtStoryboardWndCfg storyboard;
    CPtTimelineWndCfg timeline;
    CPtTransUICfg transition;
    CTavoUICtrl ctrl;
    QString workFolder; // ends with '/'

    CTavoUIConfig();
    CTavoUIConfig(const CTavoUIConfig&) = delete;
    CTavoUIConfig& operator=(const CTavoUIConfig&) = delete;

    // Reads the file into this object in the fixed section order; stops at the first missing
    // section or sub-section and returns its failure (values read before stay set). Missing entries
    // inside a sub-section leave their fields as they were; unconvertible numbers too.
    HRESULT Read(const QString& file, const QString& work);
};

// The library's configuration.
CTavoUIConfig& TavoUIConfig();
