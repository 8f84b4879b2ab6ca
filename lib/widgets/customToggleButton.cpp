/*
 * Lays out the options as a row of buttons and keeps one of them marked. m_options, m_buttons and
 * m_marks run in parallel: the same index means the same option in all three. A change of the
 * controller's text recomputes the marks and redraws them. A press on a plain option sets the
 * marks itself and calls the callback, but does not write to the controller; that is left to the
 * owner. An option with a list reports the picked item instead.
 */
#include "widgets/customToggleButton.h"

#include "services/commonService.h"
#include "widgets/plainLabel.h"
#include "widgets/textController.h"
#include "widgets/theme.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtMath>

CustomToggleButton::CustomToggleButton(const QString &title, double scaleFactor,
                                       QList<CustomToggleButtonMenu> options,
                                       TextController *controller,
                                       std::function<void(const QString &)> onChanged,
                                       bool readOnly, QWidget *parent)
    : QWidget(parent)
    , m_options(std::move(options))
    , m_controller(controller)
    , m_onChanged(std::move(onChanged))
    , m_readOnly(readOnly)
    , m_scale(scaleFactor)
{
    setObjectName(QStringLiteral("customToggleButton"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(qRound(5 * m_scale));

    auto *caption = plainLabel(title, this);
    caption->setObjectName(QStringLiteral("toggleTitle"));
    caption->setFont(theme::font(16 * m_scale, QFont::Bold));
    column->addWidget(caption);

    m_row = new QWidget(this);
    m_row->setObjectName(QStringLiteral("toggleRow"));
    auto *row = new QHBoxLayout(m_row);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(qRound(8 * m_scale));
    // In index order, because makeButton appends to m_buttons and then looks its button up by
    // index.
    for (int i = 0; i < m_options.size(); ++i)
        row->addWidget(makeButton(i));
    row->addStretch(1);
    column->addWidget(m_row);

    // First show: the controller's text decides; with no match the first option is taken,
    // silently.
    recomputeMarks();
    if (!m_marks.contains(true) && !m_options.isEmpty()) {
        m_marks[0] = true;
        // Done before the signal is connected, so this write does not run the slot below.
        if (m_controller)
            m_controller->setText(m_options.first().value);
    }
    if (m_controller)
        connect(m_controller, &TextController::textChanged, this, [this] {
            recomputeMarks();
            redraw();
        });
    redraw();
}

// The click handler holds the index for the button's whole life, which is why setOptions keeps
// buttons only when their number is unchanged.
QPushButton *CustomToggleButton::makeButton(int index)
{
    auto *button = new QPushButton(m_row);
    button->setObjectName(QStringLiteral("toggleOption%1").arg(index));
    button->setFont(theme::font(16 * m_scale));
    button->setMinimumHeight(40);
    button->setCursor(m_readOnly ? Qt::ArrowCursor : Qt::PointingHandCursor);
    theme::setRole(button, "toggleOption");
    connect(button, &QPushButton::clicked, this, [this, index] { press(index); });
    // Must come before applyOption, which finds the button in this list.
    m_buttons << button;
    applyOption(index);
    return button;
}

// Brings a button, new or kept, in line with its option's present label and state.
void CustomToggleButton::applyOption(int index)
{
    QPushButton *button = m_buttons.at(index);
    const CustomToggleButtonMenu &option = m_options.at(index);
    button->setText(plainButtonText(option.label));
    // A lone option gets a minimum width, rounded up: at a scale of 0.75, 112.5 becomes 113
    // pixels.
    button->setMinimumWidth(m_options.size() == 1 ? qCeil(150 * m_scale) : 0);
    // A read-only row and a disabled option (one that opens no list) do not react; they are
    // disabled so that they also look it.
    button->setEnabled(!m_readOnly && (!option.disabled || option.opensList));
}

void CustomToggleButton::setOptions(QList<CustomToggleButtonMenu> options)
{
    // An open list belongs to an old option; a pick from it would be stored in whichever new
    // option has that index.
    m_overlayList.removeOverlay();
    const bool sameButtons = options.size() == m_options.size();
    m_options = std::move(options);
    if (!sameButtons) {
        // Looked up before the old buttons are hidden, since hiding moves the focus away. It is -1
        // when the focus is elsewhere.
        const int focused
            = int(m_buttons.indexOf(qobject_cast<QPushButton *>(QApplication::focusWidget())));
        auto *row = static_cast<QHBoxLayout *>(m_row->layout());
        for (QPushButton *button : std::as_const(m_buttons)) {
            row->removeWidget(button);
            button->hide();
            // Deferred because the callback of a press may call setOptions while that button is
            // still emitting clicked.
            button->deleteLater();
        }
        m_buttons.clear();
        // Inserted by position to stay ahead of the stretch at the end of the row.
        for (int i = 0; i < m_options.size(); ++i)
            row->insertWidget(i, makeButton(i));
        // The focus returns to the same position or the last button: from index 3 with two new
        // buttons it goes to index 1.
        if (focused >= 0 && !m_buttons.isEmpty())
            m_buttons.at(std::min(focused, int(m_buttons.size()) - 1))
                ->setFocus(Qt::OtherFocusReason);
    } else {
        for (int i = 0; i < m_options.size(); ++i)
            applyOption(i);
    }
    recomputeMarks();
    // New buttons carry no selected property yet, and kept ones may carry an outdated one.
    redraw();
}

CustomToggleButton::~CustomToggleButton()
{
    m_overlayList.removeOverlay();
}

// Rebuilds one mark per option. Values that differ only in letter case are marked together.
void CustomToggleButton::recomputeMarks()
{
    const QString current = m_controller ? m_controller->text() : QString();
    m_marks.clear();
    for (const CustomToggleButtonMenu &option : m_options)
        m_marks << (option.value.compare(current, Qt::CaseInsensitive) == 0);
}

void CustomToggleButton::redraw()
{
    for (int i = 0; i < m_buttons.size(); ++i) {
        // value(i) reads as false for an index without a mark.
        theme::setStyleProperty(m_buttons[i], "selected", m_marks.value(i));
    }
}

void CustomToggleButton::press(int index)
{
    if (m_readOnly || index < 0 || index >= m_options.size())
        return;
    CustomToggleButtonMenu &option = m_options[index];
    if (option.opensList) {
        // Measured at each press and on the whole row, so the list is placed by the row and not by
        // the single button.
        const QVariantMap where = BaseServices::findOffsetAndHeight(m_row);
        // The pick comes later, when this widget may be gone or its options replaced; hence a
        // guarded pointer and an index rather than a reference to the option.
        QPointer<CustomToggleButton> self(this);
        m_overlayList.showOverlayWithList(
            this, option.listItems,
            [self, index](const QString &picked) {
                if (!self)
                    return;
                // The picked item becomes the option's value, so it matches once the controller
                // holds that text, and the next opening passes it to the list. The marks do not
                // change here.
                self->m_options[index].value = picked;
                if (self->m_onChanged)
                    self->m_onChanged(picked);
            },
            where.value(QStringLiteral("offset")).toPoint(),
            where.value(QStringLiteral("size")).toSize(), m_scale, option.value);
        return;
    }
    // Tested after the list branch, so a disabled option that opens a list still opens it.
    if (option.disabled)
        return;
    for (int i = 0; i < m_marks.size(); ++i)
        m_marks[i] = (i == index);
    redraw();
    if (m_onChanged)
        m_onChanged(option.value);
}
