#include "conversion_run.h"

#include "component/text.h"
#include "engine/engine_poll.h"

#include <QWidget>

using pictavo::render::ExportRun;

namespace {

pt::Rect toRect(const QRect& r) {
    return pt::Rect{r.left(), r.top(), r.right() + 1, r.bottom() + 1};
}

} // namespace

ConversionRun::ConversionRun(QObject* parent) : QObject(parent) {
    m_timer.setInterval(1000);
    connect(&m_timer, &QTimer::timeout, this, &ConversionRun::poll);
}

ConversionRun::~ConversionRun() {
    closeEngine();
}

QString ConversionRun::prepare(ITavoProject* project, const MediaFormat& format, const QString& destination) {
    closeEngine();
    if (FAILED(CreatePictavoEngine(&m_engine)) || !m_engine) {
        m_engine = nullptr;
        return tr("the conversion engine cannot be started");
    }
    m_engine->SetSource(project);
    m_engine->SetMediaFormat(&format);
    m_destination = destination;
    m_run = std::make_unique<ExportRun>(m_engine);
    const pictavo::render::CheckResult checked = m_run->check(destination.toStdString(), project);
    if (!checked) {
        closeEngine();
        return QString::fromStdString(checked.error);
    }
    return {};
}

bool ConversionRun::replacesFile() const {
    return m_run && m_run->target().exists;
}

QString ConversionRun::start(QWidget* window, const QRect& rect) {
    if (!m_run)
        return tr("the conversion was not prepared");
    m_converting = false;
    const pt::Rect r = toRect(rect);
    const pictavo::render::CheckResult started = m_run->start(1, window, &r);
    if (!started) {
        const QString why = QString::fromStdString(started.error);
        closeEngine();
        return why;
    }
    m_timer.start();
    return {};
}

bool ConversionRun::isActive() const {
    return m_run && m_run->outcome() == ExportRun::Outcome::Running;
}

bool ConversionRun::isPaused() const {
    return isActive() && m_run->progress().paused;
}

const pictavo::render::ExportProgress& ConversionRun::progress() const {
    static const pictavo::render::ExportProgress none;
    return m_run ? m_run->progress() : none;
}

bool ConversionRun::pause() {
    if (!m_run || !m_run->pause())
        return false;
    m_timer.stop();
    emit pausedChanged(true);
    return true;
}

bool ConversionRun::resume() {
    if (!m_run || !m_run->resume())
        return false;
    m_timer.start();
    m_converting = true;
    emit pausedChanged(false);
    return true;
}

void ConversionRun::stop() {
    m_timer.stop();
    if (m_run)
        m_run->stop();
    closeEngine();
}

void ConversionRun::cancel() {
    stop();
}

void ConversionRun::setVideoRect(const QRect& rect) {
    if (!m_engine || !isActive())
        return;
    const pt::Rect r = toRect(rect);
    m_engine->SetVideoPosition(nullptr, &r);
}

void ConversionRun::poll() {
    if (!isActive())
        return;
    const ExportRun::Outcome outcome = m_run->poll();
    const pictavo::render::ExportProgress& p = m_run->progress();
    if (!m_converting && (p.done > 0 || outcome == ExportRun::Outcome::Running))
        m_converting = true;
    emit progressed(p.percent, p.elapsed, p.remaining);
    if (outcome == ExportRun::Outcome::Running)
        return;
    m_timer.stop();
    const bool ok = outcome == ExportRun::Outcome::Finished;
    const QString file = QString::fromStdString(m_run->target().given.string());
    const QString message = QString::fromStdString(m_run->error());
    m_converting = false;
    closeEngine();
    emit finished(ok, file, message);
}

void ConversionRun::closeEngine() {
    m_timer.stop();
    m_run.reset(); // stops a run still going and removes its temporary file
    m_converting = false;
    StopAndClosePictavoEngine(m_engine);
}
