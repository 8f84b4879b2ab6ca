#pragma once

#include <QWidget>

class QLabel;
class QToolButton;
class QVBoxLayout;

// The frame of the sign-in and password-reset screens. Wider than 800 pixels: the background
// picture under a dark veil and a white card at the right; 800 or narrower: the two upper logos
// in a top bar, the form in a scrolling column, "Powered by" in a bottom bar. The connection
// globe follows the platform's state and has no action.
class SignInFrame : public QWidget
{
    Q_OBJECT
public:
    static constexpr int narrowWidth = 800;

    explicit SignInFrame(const QString &title, QWidget *parent = nullptr);

    // Where the screen puts its fields, under the red message and the title row.
    QVBoxLayout *form() const { return m_form; }
    QLabel *messageLabel() const { return m_message; }
    QToolButton *globe() const { return m_globe; }
    bool isWide() const { return width() > narrowWidth; }
    // The red message above the title; "" hides it.
    void setMessage(const QString &message);
    void setConnected(bool connected);
    // Widgets shown only on the wide layout (e.g. the "Can't log in?" link).
    void showOnlyWhenWide(QWidget *widget);
    // The "Can't log in?" link's action: today's range in the date-range picker, then the
    // activity-log export of the chosen days (no operator is signed in).
    void showDateRangePickerPopup();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void arrange();

    QWidget *m_card;
    QWidget *m_topBar;
    QWidget *m_bottomBar;
    QWidget *m_cardLogos;
    QWidget *m_cardPoweredBy;
    QVBoxLayout *m_form;
    QLabel *m_message;
    QToolButton *m_globe;
    QList<QWidget *> m_wideOnly;
    bool m_arranging = false;
};
