/*
 * Runs a single position request through Qt Positioning and reports it through one callback.
 * Position, error and guard timer all lead to the same closure, where a shared flag lets only the
 * first through. The source belongs to the application object until that closure schedules its
 * deletion, which also takes the timer and the connections with it.
 */
#include "platform/positionSource.h"

#include <QCoreApplication>
#include <QGeoPositionInfoSource>
#include <QTimer>
#include <memory>

namespace position_source {

namespace {

    QString permissionText(QGeoPositionInfoSource::Error error)
    {
        // Qt reports a refused permission as an access error; anything else leaves it
        // undetermined.
        return error == QGeoPositionInfoSource::AccessError ? QStringLiteral("denied")
                                                            : QStringLiteral("unableToDetermine");
    }

} // namespace

void lookUp(int timeoutMs, std::function<void(Answer)> done)
{
    QGeoPositionInfoSource *source
        = QGeoPositionInfoSource::createDefaultSource(QCoreApplication::instance());
    // Without a source no signal could ever arrive, so the callback is run here, before lookUp
    // returns.
    if (!source) {
        done(Answer { .failure = "No location source is available",
                      .permission = QStringLiteral("unableToDetermine") });
        return;
    }
    // The first of the answer, the source's error and the guard's time-out ends the look-up.
    auto ended = std::make_shared<bool>(false);
    // Each connection below stores its own copy of this closure, so the flag sits behind a shared
    // pointer: a plain bool would be copied too, and each copy could call done once.
    auto end = [source, ended, done = std::move(done)](Answer answer) {
        if (*ended)
            return;
        *ended = true;
        // Deletion is deferred because this may run inside a signal of the source itself or of its
        // child timer. The flag is set before done runs, so a signal arriving during the callback
        // is ignored.
        source->deleteLater();
        done(std::move(answer));
    };
    QObject::connect(source, &QGeoPositionInfoSource::positionUpdated, source,
                     [end](const QGeoPositionInfo &info) {
                         // An update can still lack a usable coordinate or timestamp; it ends the
                         // look-up as a failure, not as position 0, 0.
                         if (info.isValid())
                             end(Answer { .found = true,
                                          .latitude = info.coordinate().latitude(),
                                          .longitude = info.coordinate().longitude(),
                                          .permission = QStringLiteral("granted") });
                         else
                             end(Answer { .failure = "The location source gave no valid position",
                                          .permission = QStringLiteral("unableToDetermine") });
                     });
    QObject::connect(source, &QGeoPositionInfoSource::errorOccurred, source,
                     [end](QGeoPositionInfoSource::Error error) {
                         end(Answer { .failure = error == QGeoPositionInfoSource::UpdateTimeoutError
                                          ? "The location request timed out"
                                          : "The location source failed (error "
                                              + std::to_string(int(error)) + ")",
                                      .permission = permissionText(error) });
                     });
    // Covers a source that reports neither a position nor an error. As a child of the source it
    // cannot outlive it.
    auto *guard = new QTimer(source);
    guard->setSingleShot(true);
    QObject::connect(guard, &QTimer::timeout, source, [end] {
        end(Answer { .failure = "The location request timed out",
                     .permission = QStringLiteral("unableToDetermine") });
    });
    // The extra 500 ms lets the source's own time-out come first: with timeoutMs 10000 the guard
    // fires after 10500 ms. The request starts last, when every handler is connected.
    guard->start(timeoutMs + 500);
    source->requestUpdate(timeoutMs);
}

} // namespace position_source
