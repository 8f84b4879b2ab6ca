#pragma once

#include <QLabel>
#include <QString>
#include <optional>

// Shows one transient message and returns at once: a toast (useSnackBar false), or a snack bar
// along the bottom of the current screen, green for success and red otherwise. With a file
// path the snack bar reads "Download complete. File saved at:\n" + the path instead of `message`.
void showToastOrSnackBar(QWidget *context, const QString &message, bool success,
                         bool useSnackBar = false,
                         const std::optional<QString> &filePath = std::nullopt);

// The shown message; it removes itself after its time.
class TransientMessage : public QLabel
{
    Q_OBJECT
public:
    enum class Kind { Toast, SnackBar };
    TransientMessage(QWidget *window, Kind kind, const QString &text, bool success, int durationMs);

    Kind kind() const { return m_kind; }
    bool success() const { return m_success; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void place();

    Kind m_kind;
    bool m_success;
};
