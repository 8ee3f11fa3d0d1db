// ConversionRun: one conversion of the open project into a movie file for the main window's create
// mode, on the export run the converter uses (render/export_run.h): the same checks of the
// destination and the media, the same temporary file, the same messages. It owns its engine from
// prepare() to the end and polls it once a second, telling the window through its signals.
//
//   prepare(project, format, destination)   the engine and the checks; a message when refused
//   start(window, rect)                     the export, the engine drawing its preview in window
//   pause() / resume() / stop()
//   progressed(...) every second; pausedChanged(...); finished(...) once at the end
//
// The project is borrowed and must not change while the run is active (the window disables every
// command that could change it). Threads: the user-interface thread only.
#pragma once

#include "data/media_format.h"
#include "render/export_run.h"

#include <QObject>
#include <QRect>
#include <QString>
#include <QTimer>
#include <memory>

class IPictavoEngine;
class ITavoProject;
class QWidget;

class ConversionRun : public QObject {
    Q_OBJECT
public:
    explicit ConversionRun(QObject* parent = nullptr);
    ~ConversionRun() override;

    // Creates the engine with the project and the format and checks the destination and the
    // project's media. Empty on success; else the reason, in one line naming the file.
    QString prepare(ITavoProject* project, const MediaFormat& format, const QString& destination);
    // True when the checked destination names a file that exists (the window asks before replacing).
    bool replacesFile() const;
    // Starts the export (the engine shows the frames in window at rect). Empty on success, else the
    // reason; finished() is not sent for a start that failed.
    QString start(QWidget* window, const QRect& rect);
    bool pause();
    bool resume();
    // Stops the export and removes what it wrote; no finished() follows.
    void stop();
    // Ends a prepared run that is not started (the engine is closed).
    void cancel();

    // An engine exists (from prepare() until the end).
    bool hasEngine() const { return m_engine != nullptr; }
    // The export runs (from start() until the end), paused or not.
    bool isActive() const;
    bool isPaused() const;
    // The engine has been seen working (the first poll after the start).
    bool isConverting() const { return m_converting; }
    // The engine's preview follows the window's preview rectangle.
    void setVideoRect(const QRect& rect);
    const pictavo::render::ExportProgress& progress() const;
    // The destination as given.
    QString destination() const { return m_destination; }
    // Polls the engine now (the timer does it every second).
    void poll();

signals:
    // percent 0..100; elapsed and remaining in seconds (remaining negative while unknown).
    void progressed(int percent, double elapsed, double remaining);
    void pausedChanged(bool paused);
    // The run has ended by itself: ok with the movie at file, or failed with message (one line
    // naming the destination or the media file).
    void finished(bool ok, const QString& file, const QString& message);

private:
    void closeEngine();

    IPictavoEngine* m_engine = nullptr;
    std::unique_ptr<pictavo::render::ExportRun> m_run;
    QString m_destination;
    QTimer m_timer;
    bool m_converting = false;
};
