#pragma once

#include "widgets/openOverlayList.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>

class QLabel;
class QPushButton;
class TextController;

// One option of a toggle row.
struct CustomToggleButtonMenu
{
    CustomToggleButtonMenu() = default;
    CustomToggleButtonMenu(QString value, QString label, bool disabled = false,
                           bool opensList = false, QStringList listItems = {})
        : value(std::move(value))
        , label(std::move(label))
        , disabled(disabled)
        , opensList(opensList)
        , listItems(std::move(listItems))
    {
    }

    QString value; // compared with the controller's text; a list option's picked item
    QString label; // shown on the button
    bool disabled = false; // pressing selects nothing
    bool opensList = false;
    QStringList listItems;
};

// A titled row of mutually exclusive option buttons. The controller's text decides which
// option is shown as selected (letter case ignored); when none matches on first show, the
// first option is chosen and written to the controller without a call of the callback.
class CustomToggleButton : public QWidget
{
    Q_OBJECT
public:
    CustomToggleButton(const QString &title, double scaleFactor,
                       QList<CustomToggleButtonMenu> options, TextController *controller,
                       std::function<void(const QString &)> onChanged, bool readOnly = false,
                       QWidget *parent = nullptr);
    ~CustomToggleButton() override;

    // Puts new options in place. Buttons are kept where they can be (same number), so the
    // keyboard focus stays on the one it was on; marks follow the controller, and no option is
    // chosen for it.
    void setOptions(QList<CustomToggleButtonMenu> options);

    const QList<bool> &selectionMarks() const { return m_marks; }
    const QList<CustomToggleButtonMenu> &options() const { return m_options; }
    QPushButton *button(int index) const { return m_buttons.value(index); }
    QWidget *buttonRow() const { return m_row; }
    CustomOverlayList &overlayList() { return m_overlayList; }

private:
    void recomputeMarks();
    QPushButton *makeButton(int index);
    void applyOption(int index);
    void redraw();
    void press(int index);

    QList<CustomToggleButtonMenu> m_options;
    QPointer<TextController> m_controller;
    std::function<void(const QString &)> m_onChanged;
    bool m_readOnly;
    double m_scale;
    QList<bool> m_marks;
    QList<QPushButton *> m_buttons;
    QWidget *m_row = nullptr;
    CustomOverlayList m_overlayList;
};
