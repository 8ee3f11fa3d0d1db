// CPtPrvwVideoWnd, the central child of the preview window. While an engine is attached it only
// lets the engine paint its video. Otherwise it shows a still picture of the current object (a
// clip's picture with its visual effects, a transition's first picture, a caption as the text
// source renders it; see still_picture.h) and lets the user edit in place: drag the crop frame of
// a video or picture clip or the layout frame of a caption, and type a caption into an edit box
// laid over the picture. Every edit is one request of clip_edits.h; the frame shows the stored
// values when the change comes back through the controller (so a refused request changes
// nothing).
//
// The edit frame is kept as four fractions of the picture area; a drag works in thousandths.
//
// Ownership: a child widget of the preview window's widget; the controller is the preview
// window's, which outlives the widget. Threads: the user-interface thread only.
#pragma once

#include "engine/pictavo_engine.h"
#include "still_picture.h"

#include <QPixmap>
#include <QPlainTextEdit>
#include <QPointer>
#include <QWidget>
#include <cstdint>

class CPtPrvwCurItem;

// The caption editor: a multi-line edit laid over the picture while a caption is typed.
class CPtCaptionEdit final : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit CPtCaptionEdit(QWidget* parent);

signals:
    // Escape or Ctrl+Return: the edit is done.
    void Finished();

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

class CPtPrvwVideoWnd final : public QWidget {
    Q_OBJECT
public:
    // Hit codes of the edit frame: sums of the edges (1 left, 2 top, 4 right, 8 bottom); 15 inside.
    enum Hit : int {
        kHitNone = 0,
        kHitLeft = 1,
        kHitTop = 2,
        kHitRight = 4,
        kHitBottom = 8,
        kHitInside = 15
    };

    CPtPrvwVideoWnd(CPtPrvwCurItem& curItem, QWidget* parent);

    void AttachEngine(IPictavoEngine* engine);
    void DetachEngine();
    bool EngineAttached() const { return m_engine != nullptr; }
    void SetAspectMode(int32_t mode);
    int32_t AspectMode() const { return m_aspect; }
    // The picture area in this widget's coordinates.
    QRect PictureArea() const { return m_area; }
    // The picture area of a client of the given size in an aspect mode (0 4:3, 1 16:9, 2 all).
    static QRect AreaOf(QSize client, int32_t mode);
    // The largest centred area of width ÷ height `shape` in a client.
    static QRect AreaOfShape(QSize client, double shape);
    // The movie's shape (its frame's width and height): the picture area takes it, in place of the
    // aspect mode, until SetAspectMode is called. Sizes that are not positive are refused.
    void SetShape(int32_t width, int32_t height);
    QSize Shape() const { return m_shape; }

    // Reads the crop (video and picture clips) or layout (text clips) fractions; frame on.
    void LoadEditFrame();
    // Commits a caption edit, then frame off.
    void ClearEditFrame();
    // Reads the frame again when the current object is of the matching kind.
    void ReloadCropFrame();
    void ReloadLayoutFrame();
    // Puts the stored caption into an open editor; repaints for a text clip.
    void RefreshCaption();
    // Repaints for a video or picture clip (its effects changed).
    void RepaintClip();
    // Writes an open caption edit into "/Text/Caption" and closes the editor.
    void CommitCaptionEdit();

    // State, for the controller and for tests.
    bool EditFrameOn() const { return m_frameOn; }
    // left, top, width, height fractions.
    QRectF EditFrame() const { return m_frame; }
    // The frame in window pixels (right and bottom exclusive as computed: left + width …).
    QRect FrameRect() const;
    // What the edit frame's fractions are measured on, in window pixels: the picture as the still
    // picture lays it (a crop frame) or the picture area (a caption's layout).
    QRect frameBase() const;
    int HitTest(const QPoint& point) const;
    static Qt::CursorShape CursorOf(int hit);
    bool CaptionEditing() const { return m_editing; }
    // Opens the caption editor over the picture for the current text clip (no engine attached).
    void BeginCaptionEdit();
    // Writes the caption being typed (one request) and keeps the editor open, so that a command
    // run from the keyboard (Save, Undo, Play) sees the text and typing can go on.
    void WritePendingCaption();
    CPtCaptionEdit* CaptionEditor() const { return m_editor; }
    bool NoticePending() const { return m_notice; }
    // The still picture as painted now (composed at the area's size), for tests and snapshots.
    QImage StillPicture();
    // The picture of the project at `time` as the still picture draws it (what lies under a
    // caption there); null where no picture or video plays.
    QImage pictureUnder(int64_t time);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void recomputeArea();
    void readFrame(bool crop);
    void dragStep(const QPoint& point);
    // The area again for the widget's size, the mode and the shape; the engine's picture follows.
    void applyArea();
    // Whether the current object is a video or picture clip, a text clip.
    bool currentIsVisualClip() const;
    bool currentIsText() const;

    CPtPrvwCurItem& m_cur;
    IPictavoEngine* m_engine = nullptr;
    int32_t m_aspect = 0;
    QSize m_shape; // the movie's frame when the area follows it; empty otherwise
    QRect m_area;
    bool m_frameOn = false;
    QRectF m_frame; // fractions
    int m_hit = kHitNone;
    QPoint m_last;
    bool m_notice = true;
    bool m_editing = false;
    CPtCaptionEdit* m_editor = nullptr;
    tavoui::CPtStillComposer m_composer;
    QPixmap m_default;
};
