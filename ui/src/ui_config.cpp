// The configuration reader: one small typed reader per value kind, sections in a fixed order.
#include "ui_config.h"

#include "transition_catalog.h"

#include <QFile>
#include <cstdio>
#include <pugixml.hpp>

namespace {

using pugi::xml_node;

// Decodes the element's text as UTF-8; a node with no text, or a null node, gives an empty string,
// since pugixml returns "" then.
QString textOf(const xml_node& node) {
    return QString::fromUtf8(node.text().get());
}

// Reads an attribute with "%d"; an absent or unconvertible one leaves value unchanged.
void readInt(const xml_node& node, const char* name, int32_t& value) {
    // sscanf stops at the first non-digit, so "12px" reads as 12, while "px" or a missing
    // attribute leaves value as it was; this is what lets callers preload defaults.
    const pugi::xml_attribute attr = node.attribute(name);
    int v = 0;
    if (attr && std::sscanf(attr.value(), "%d", &v) == 1)
        value = v;
}

// Reads an attribute with "0x%08X".
void readColor(const xml_node& node, const char* name, uint32_t& value) {
    const pugi::xml_attribute attr = node.attribute(name);
    // The literal "0x" must lead, then at most eight hex digits are read: "0x00FF0000" gives
    // 0x00FF0000, but "00FF0000" without the prefix leaves value unchanged.
    unsigned v = 0;
    if (attr && std::sscanf(attr.value(), "0x%08X", &v) == 1)
        value = v;
}

// Fills config fields from elements. Every method leaves its target untouched when the node is
// null, and pugixml's child() of a null node is null too, so any absent element keeps the value
// the config was reset to.
class Reader {
public:
    explicit Reader(CTavoUIConfig& config) : m_config(config) {}

    // Rectangle attributes x, y, cx, cy on the node itself.
    void rect(const xml_node& node, pt::Rect& r) {
        if (!node)
            return;
        // Each absent attribute keeps that part of the current rectangle: one at 10,20 sized 100
        // by 50 with only cx="50" present becomes {10, 20, 60, 70}.
        int32_t x = r.left, y = r.top, cx = r.width(), cy = r.height();
        readInt(node, "x", x);
        readInt(node, "y", y);
        readInt(node, "cx", cx);
        readInt(node, "cy", cy);
        r = {x, y, x + cx, y + cy};
    }
    // The rectangle of a "Position" child.
    void position(const xml_node& node, pt::Rect& r) { rect(node.child("Position"), r); }
    void size(const xml_node& node, QSize& s) {
        if (!node)
            return;
        // As with rect, absent attributes keep the current width or height.
        int32_t cx = s.width(), cy = s.height();
        readInt(node, "cx", cx);
        readInt(node, "cy", cy);
        s = QSize(cx, cy);
    }
    void polygon(const xml_node& node, std::vector<QPoint>& points) {
        if (!node)
            return;
        // A present ClipRgn replaces the whole polygon, so one with no Point children leaves it
        // empty; a Point lacking x or y gets 0 there.
        points.clear();
        for (const xml_node& p : node.children("Point")) {
            int32_t x = 0, y = 0;
            readInt(p, "x", x);
            readInt(p, "y", y);
            points.emplace_back(x, y);
        }
    }
    // A picture: the configuration folder joined with the element text (plain concatenation; a
    // backslash in the text is read as '/').
    void image(const xml_node& node, QString& path) {
        if (!node)
            return;
        // Trimming comes before the slash conversion: text "\img\a.png" with configFolder
        // "/opt/cfg" gives "/opt/cfg/img/a.png". Empty or blank text clears path rather than
        // keeping it.
        QString text = textOf(node).trimmed();
        text.replace(u'\\', u'/');
        path = text.isEmpty() ? QString() : m_config.configFolder + text;
    }
    void text(const xml_node& node, QString& value) {
        // Unlike image, the text is not trimmed, and a present but empty element sets value to an
        // empty string.
        if (node)
            value = textOf(node);
    }
    void button(const xml_node& node, CPtButtonCfg& b) {
        if (!node)
            return;
        position(node, b.position);
        image(node.child("Normal"), b.normal);
        image(node.child("Active"), b.active);
        image(node.child("Disable"), b.disable);
        text(node.child("ToolTip"), b.toolTip);
    }
    void slider(const xml_node& node, CPtSliderCfg& s) {
        if (!node)
            return;
        position(node, s.position);
        button(node.child("Thumb"), s.thumb);
        const xml_node progress = node.child("Progress");
        position(progress, s.progress);
        image(progress.child("Blank"), s.blank);
        image(progress.child("Full"), s.full);
        text(node.child("ToolTip"), s.toolTip);
    }
    void item(const xml_node& node, CPtItemCfg& i, bool current) {
        image(node.child("DefaultImg"), i.defaultImg);
        polygon(node.child("ClipRgn"), i.clipRgn);
        rect(node.child("PaintRect"), i.paintRect);
        // Only the current item reads VideoRect and Notice; the previous and next items keep their
        // reset values for both.
        if (current) {
            rect(node.child("VideoRect"), i.videoRect);
            text(node.child("Notice"), i.notice);
        }
    }
    // "image text + size": the element's text is the picture, its attributes the size.
    void imageAndSize(const xml_node& node, QString& path, QSize& s) {
        // Both come from the one element: its trimmed text is the picture and its cx and cy
        // attributes are the size.
        image(node, path);
        size(node, s);
    }
    void cell(const xml_node& node, CPtCellCfg& c) {
        position(node, c.position);
        position(node.child("Poster"), c.poster);
        position(node.child("RenderEdit"), c.renderEdit);
    }
    void tile(const xml_node& node, CPtTileCfg& t) {
        rect(node, t.rect);
        image(node, t.image);
    }

private:
    CTavoUIConfig& m_config;
};

// Walks the sub-sections of a section in order; the first missing one stops the read.
struct Sections {
    // The element whose named children are looked up.
    xml_node parent;
    // S_OK until the first required child is missing; from then on every then() does nothing, so
    // later sections keep their reset values.
    HRESULT result = S_OK;
    // Runs fn only on a present child and returns *this so calls chain; the order of the chain is
    // the order in which sections are required.
    template <class Fn> Sections& then(const char* name, Fn&& fn) {
        if (result != S_OK)
            return *this;
        const xml_node node = parent.child(name);
        if (!node) {
            result = E_FAIL;
            return *this;
        }
        fn(node);
        return *this;
    }
};

} // namespace

CTavoUIConfig::CTavoUIConfig() {
    // Each section gets a back-pointer to the config it belongs to.
    preview.owner = this;
    storyboard.owner = this;
    timeline.owner = this;
    transition.owner = this;
}

HRESULT CTavoUIConfig::Read(const QString& file, const QString& work) {
    // Start from constructed values, so that a reload does not keep entries of another file.
    preview = {};
    storyboard = {};
    timeline = {};
    transition = {};
    ctrl = {};
    // Assigning {} above cleared these back-pointers too, so they are set again as in the
    // constructor.
    preview.owner = this;
    storyboard.owner = this;
    timeline.owner = this;
    transition.owner = this;
    infoLibPath.clear();
    prjTmplFile.clear();

    // The reset and the folders happen before the file is opened, so a missing or broken file
    // leaves defaults, not the previous file's values.
    configFile = file;
    const qsizetype cut = file.lastIndexOf(u'/');
    // configFolder is everything before the last '/', without the slash: "/a/b/ui.xml" gives
    // "/a/b", which image prefixes to element texts.
    configFolder = cut < 0 ? file : file.left(cut);
    workFolder = work;
    // workFolder always ends in '/': "work" becomes "work/", and "work/" stays as it is.
    if (!workFolder.endsWith(u'/'))
        workFolder += u'/';

    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        return tavoui::kConfigFileNotFound;
    const QByteArray bytes = in.readAll();
    pugi::xml_document doc;
    // parse_ws_pcdata_single keeps an element's whitespace-only text when it is the element's only
    // child, so text() can return it untrimmed; image trims it away.
    if (!doc.load_buffer(bytes.constData(), static_cast<size_t>(bytes.size()),
                         pugi::parse_default | pugi::parse_ws_pcdata_single))
        return E_FAIL;
    // The root element's name is not checked; only its children are.
    const xml_node root = doc.document_element();
    if (!root)
        return E_FAIL;

    Reader r(*this);
    // Top-level sections are read in chain order; the first one missing ends the read with E_FAIL.
    Sections top{root};
    top.then("TavoData",
             [&](const xml_node& n) {
                 // Both paths are taken relative to the configuration folder through image.
                 r.image(n.child("InfoLibPath"), infoLibPath);
                 r.image(n.child("PrjTmplFile"), prjTmplFile);
             })
        .then("PreviewWnd",
              [&](const xml_node& n) {
                  auto& p = preview;
                  Sections sub{n};
                  // Every preview sub-section is required, while the elements inside each one are
                  // optional and keep their defaults when absent.
                  sub.then("Background",
                           [&](const xml_node& s) {
                               r.size(s, p.backgroundSize);
                               r.image(s.child("Default"), p.background);
                           })
                      .then("CurItem", [&](const xml_node& s) { r.item(s, p.curItem, true); })
                      .then("PrevItem", [&](const xml_node& s) { r.item(s, p.prevItem, false); })
                      .then("NextItem", [&](const xml_node& s) { r.item(s, p.nextItem, false); })
                      .then("GrabBar", [&](const xml_node& s) { r.button(s, p.grabBar); })
                      .then("NavPrevBtn", [&](const xml_node& s) { r.button(s, p.navPrevBtn); })
                      .then("NavNextBtn", [&](const xml_node& s) { r.button(s, p.navNextBtn); })
                      .then("TrimEdit",
                            [&](const xml_node& s) {
                                auto& t = p.trimEdit;
                                r.imageAndSize(s.child("Background"), t.background, t.size);
                                r.slider(s.child("ProgressBar"), t.progressBar);
                                const xml_node bar = s.child("TrimBar");
                                r.position(bar, t.trimBar);
                                r.image(bar.child("Background"), t.trimBarBackground);
                                r.button(bar.child("TrimStart"), t.trimStart);
                                r.button(bar.child("TrimEnd"), t.trimEnd);
                                r.button(s.child("Play"), t.play);
                                r.button(s.child("Pause"), t.pause);
                                r.button(s.child("NextFrame"), t.nextFrame);
                                r.button(s.child("MarkIn"), t.markIn);
                                r.button(s.child("MarkOut"), t.markOut);
                                r.button(s.child("PlaySection"), t.playSection);
                                r.button(s.child("Stop"), t.stop);
                                r.position(s.child("TrimTime"), t.trimTime);
                                r.position(s.child("CurTotal"), t.curTotal);
                            })
                      .then("CtrlPanel", [&](const xml_node& s) {
                          auto& c = p.ctrlPanel;
                          r.imageAndSize(s.child("Background"), c.background, c.size);
                          r.button(s.child("FullScreen"), c.fullScreen);
                          r.button(s.child("Stop"), c.stop);
                          r.button(s.child("Slow"), c.slow);
                          r.button(s.child("Fast"), c.fast);
                          r.button(s.child("Play"), c.play);
                          r.button(s.child("Pause"), c.pause);
                          r.button(s.child("SpeakerOn"), c.speakerOn);
                          r.button(s.child("SpeakerOff"), c.speakerOff);
                          r.slider(s.child("Volume"), c.volume);
                      });
                  // Hands a missing sub-section's failure to the top chain, which then skips the
                  // remaining top-level sections; the ones already read stay filled.
                  top.result = sub.result;
              })
        .then("StoryboardWnd",
              [&](const xml_node& n) {
                  auto& s = storyboard;
                  Sections sub{n};
                  sub.then("Videoboard",
                           [&](const xml_node& v) {
                               r.imageAndSize(v.child("Background"), s.videoboardBackground,
                                              s.videoboardSize);
                               r.cell(v.child("VideoClip"), s.videoClip);
                               r.cell(v.child("VideoTrans"), s.videoTrans);
                           })
                      .then("Audioboard", [&](const xml_node& a) {
                          const xml_node labels = a.child("ColumnLabel");
                          r.text(labels.child("Track"), s.columnTrack);
                          r.text(labels.child("Index"), s.columnIndex);
                          r.text(labels.child("File"), s.columnFile);
                          r.text(labels.child("Duration"), s.columnDuration);
                      });
                  top.result = sub.result;
              })
        .then("TimelineWnd",
              [&](const xml_node& n) {
                  auto& t = timeline;
                  Sections sub{n};
                  sub.then("Background",
                           [&](const xml_node& b) {
                               r.tile(b.child("Label"), t.label);
                               r.tile(b.child("Content"), t.content);
                               r.tile(b.child("LabelEx"), t.labelEx);
                               r.tile(b.child("ContentEx"), t.contentEx);
                           })
                      .then("TimeScale",
                            [&](const xml_node& s) {
                                r.position(s, t.timeScale);
                                // The unit list is rebuilt only here, so it stays as reset when
                                // TimeScale is absent; a Unit's missing attributes keep
                                // CPtTimeScaleUnit's defaults.
                                t.units.clear();
                                for (const xml_node& u : s.children("Unit")) {
                                    CPtTimeScaleUnit unit;
                                    readInt(u, "pixels", unit.pixels);
                                    readInt(u, "ms", unit.ms);
                                    readInt(u, "interval", unit.interval);
                                    readInt(u, "showms", unit.showms);
                                    t.units.push_back(unit);
                                }
                            })
                      .then("Textline",
                            [&](const xml_node& s) {
                                r.position(s.child("SubLine0"), t.textSubLine[0]);
                                r.position(s.child("SubLine1"), t.textSubLine[1]);
                                r.position(s.child("SubLine2"), t.textSubLine[2]);
                            })
                      .then("Videoline",
                            [&](const xml_node& s) {
                                r.position(s.child("SubVideo"), t.videoSubVideo);
                                r.position(s.child("SubAudio"), t.videoSubAudio);
                            })
                      .then("Audioline",
                            [&](const xml_node& s) { r.position(s.child("SubLine0"), t.audioSubLine0); })
                      .then("SeekingThumb", [&](const xml_node& s) {
                          const xml_node thumb = s.child("Thumb");
                          r.image(thumb.child("Face"), t.thumbFace);
                          r.position(thumb, t.thumb);
                          const xml_node line = s.child("SyncLine");
                          // A missing SyncLine is a null node whose attributes are null, so the
                          // colour keeps its reset value.
                          readColor(line, "color", t.syncLineColor);
                          r.position(line, t.syncLine);
                      });
                  top.result = sub.result;
              })
        .then("Transition",
              [&](const xml_node& n) {
                  // icons[i] takes the element named after catalogue entry i, the same index
                  // GetTransitionIcon uses to pick an icon; an absent element leaves that icon as
                  // reset.
                  for (size_t i = 0; i < transition.icons.size(); ++i)
                      r.image(n.child(tavoui::TransitionCatalog()[i].name), transition.icons[i]);
              })
        .then("TavoUICtrl", [&](const xml_node& n) { r.text(n.child("SampleText"), ctrl.sampleText); });
    // S_OK only when every required section and sub-section was present; on E_FAIL the sections
    // read before the gap keep what they read.
    return top.result;
}

CTavoUIConfig& TavoUIConfig() {
    // Constructed on first call and shared for the process; Read refills this one object, which
    // the transition icon lookup reads.
    static CTavoUIConfig config;
    return config;
}
