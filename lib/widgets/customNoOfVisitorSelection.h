#pragma once

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QWidget>
#include <functional>

class OverlayLayer;
class TextController;

// The field in which the operator sets the adults and children of a booking: collapsed it shows
// both counts; tapped, a panel under it edits them within the booking's ranges. Disabled, it is
// a grey read-only display. From the keyboard: Space or Enter opens the panel, a digit opens it
// with that digit typed as the adults; in the panel Up and Down step the focused count, Enter
// applies and Esc puts the counts back as they were when the panel opened. Each count says its
// range, and says it as a warning when a typed number stopped at an end of it.
class QKeyEvent;
struct CountRange;

class VisitorDropdown : public QWidget
{
    Q_OBJECT
public:
    VisitorDropdown(TextController *adults, TextController *children,
                    std::function<void(const QString &, const QString &)> onChanged, bool disabled,
                    double widthFactor, QWidget *parent = nullptr);
    ~VisitorDropdown() override;

    bool isPanelOpen() const;
    bool isDisabled() const { return m_disabled; }
    void setDisabled(bool disabled);
    QWidget *field() const { return m_field; }
    // The open panel's widgets (nullptr while collapsed).
    QLineEdit *adultsEdit() const { return m_adultsEdit; }
    QLineEdit *childrenEdit() const { return m_childrenEdit; }
    OverlayLayer *overlay() const { return m_overlay; }

    void openPanel();
    // Tap outside: repairs non-numeric counts ("1" adults, "0" children), then closes.
    void closeWithRepair();
    // "Apply": closes without repairing.
    void apply();
    // Esc: the counts as they were when the panel opened, then closes.
    void cancel();
    // The open panel's range captions, beside each count (nullptr while collapsed).
    QLabel *adultsRange() const { return m_adultsRange; }
    QLabel *childrenRange() const { return m_childrenRange; }
    // The panel's buttons.
    void stepAdults(int delta);
    void stepChildren(int delta);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void notify();
    void refresh();
    void closePanel();
    void edited(QLineEdit *edit, TextController *controller, CountRange range,
                const QString &proposed);
    void setWarning(QLineEdit *edit, bool pastLimit);
    bool countKey(QLineEdit *edit, QKeyEvent *key);

    QPointer<TextController> m_adults;
    QPointer<TextController> m_children;
    std::function<void(const QString &, const QString &)> m_onChanged;
    bool m_disabled;
    double m_factor;
    QWidget *m_field = nullptr;
    QLabel *m_summary = nullptr;
    QPointer<OverlayLayer> m_overlay;
    QPointer<QLineEdit> m_adultsEdit;
    QPointer<QLineEdit> m_childrenEdit;
    QPointer<QLabel> m_adultsRange;
    QPointer<QLabel> m_childrenRange;
    QString m_adultsAtOpen;
    QString m_childrenAtOpen;
};
