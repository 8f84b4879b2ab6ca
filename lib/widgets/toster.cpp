#include "widgets/toster.h"

#include "widgets/theme.h"

#include <QEvent>
#include <QTimer>

namespace {
constexpr int kToastMs = 2000; // a short toast
constexpr int kSnackBarMs = 4000; // the snack bar's usual time
} // namespace

TransientMessage::TransientMessage(QWidget *window, Kind kind, const QString &text, bool success,
                                   int durationMs)
    : QLabel(window)
    , m_kind(kind)
    , m_success(success)
{
    // A message may quote the service or a name: shown as it stands (see plainLabel).
    setTextFormat(Qt::PlainText);
    setText(text);
    setObjectName(kind == Kind::Toast ? QStringLiteral("toast") : QStringLiteral("snackBar"));
    setWordWrap(true);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    if (kind == Kind::Toast) {
        setAlignment(Qt::AlignCenter);
        theme::setRole(this, "toast");
    } else {
        theme::setRole(this, success ? "snackSuccess" : "snackFailure");
    }
    window->installEventFilter(this);
    place();
    show();
    raise();
    QTimer::singleShot(durationMs, this, &QObject::deleteLater);
}

void TransientMessage::place()
{
    const QWidget *host = parentWidget();
    if (m_kind == Kind::Toast) {
        const int width
            = qMin(host->width() - 40, qMax(200, fontMetrics().horizontalAdvance(text()) + 48));
        setFixedWidth(qMax(100, width));
        adjustSize();
        move((host->width() - this->width()) / 2, host->height() - height() - 64);
    } else {
        setFixedWidth(host->width());
        adjustSize();
        move(0, host->height() - height());
    }
}

bool TransientMessage::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        place();
    return QLabel::eventFilter(watched, event);
}

void showToastOrSnackBar(QWidget *context, const QString &message, bool success, bool useSnackBar,
                         const std::optional<QString> &filePath)
{
    if (!context)
        return;
    QWidget *window = context->window();
    if (!useSnackBar) {
        new TransientMessage(window, TransientMessage::Kind::Toast, message, success, kToastMs);
        return;
    }
    const QString text
        = filePath ? QStringLiteral("Download complete. File saved at:\n") + *filePath : message;
    new TransientMessage(window, TransientMessage::Kind::SnackBar, text, success, kSnackBarMs);
}
