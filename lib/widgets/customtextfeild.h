#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>

class QLineEdit;
class QToolButton;
class TextController;

// A filled, outlined text field bound to a controller; a password field hides its text and
// shows an eye button that flips between shown and hidden.
class CustomTextField : public QWidget
{
    Q_OBJECT
public:
    CustomTextField(const QString &hint, TextController *controller, bool password = false,
                    bool readOnly = false, std::function<void(const QString &)> onChanged = {},
                    QWidget *parent = nullptr);

    QLineEdit *lineEdit() const { return m_edit; }
    // The grey hint shown while the field is empty (drawn at 14 pixels; the text is 16).
    QString hint() const;
    static constexpr int hintPixelSize = 14;
    static constexpr int textPixelSize = 16;
    QToolButton *eyeButton() const { return m_eye; } // nullptr unless a password field
    bool isShown() const { return m_shown; }

private:
    void redraw();

    QPointer<TextController> m_controller;
    QLineEdit *m_edit;
    QToolButton *m_eye = nullptr;
    bool m_password;
    bool m_shown = false;
};
