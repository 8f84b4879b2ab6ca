/*
 * Shows the adult and child counts of a booking in one field and edits them in a panel opened
 * beneath it. The texts live in two TextControllers that this widget only points to. Typing,
 * stepping, repairing and cancelling all write there first; refresh then copies the texts to the
 * summary and the open edits, and notify passes them to the owner's callback. The field and both
 * edits share one event filter for the keyboard. Apply, a tap outside and Esc differ only in what
 * they do to the texts before closePanel and notify.
 */
#include "widgets/customNoOfVisitorSelection.h"

#include "services/bookingService.h"
#include "widgets/overlayLayer.h"
#include "widgets/plainLabel.h"
#include "widgets/textController.h"
#include "widgets/theme.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

// Either controller may be null: the field then shows that count as for an empty text, and
// openPanel refuses to open.
VisitorDropdown::VisitorDropdown(TextController *adults, TextController *children,
                                 std::function<void(const QString &, const QString &)> onChanged,
                                 bool disabled, double widthFactor, QWidget *parent)
    : QWidget(parent)
    , m_adults(adults)
    , m_children(children)
    , m_onChanged(std::move(onChanged))
    , m_disabled(disabled)
    , m_factor(widthFactor)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto *title = plainLabel(QStringLiteral("No. of Visitor"));
    title->setFont(theme::font(14 * m_factor, QFont::Bold));
    column->addWidget(title);

    m_field = new QFrame;
    m_field->setObjectName(QStringLiteral("visitorField"));
    // The width is cut to whole pixels, so a factor of 0.75 gives 172 from 172.5; the height does
    // not scale.
    m_field->setFixedSize(int(230 * m_factor), 40);
    theme::setRole(m_field, "visitorField");
    auto *inside = new QHBoxLayout(m_field);
    inside->setContentsMargins(10, 0, 10, 0);
    m_summary = plainLabel();
    m_summary->setObjectName(QStringLiteral("visitorSummary"));
    m_summary->setTextFormat(Qt::RichText); // bold counts of its own; nothing from outside
    m_summary->setFont(theme::font(14 * m_factor));
    // The whole field is one button: the text inside takes no click of its own.
    m_summary->setTextInteractionFlags(Qt::NoTextInteraction);
    m_summary->setAttribute(Qt::WA_TransparentForMouseEvents);
    inside->addWidget(m_summary);
    column->addWidget(m_field);
    // A QFrame has no clicked signal, so its mouse and key events are caught in eventFilter.
    m_field->installEventFilter(this);
    for (TextController *count : { adults, children })
        if (count)
            connect(count, &TextController::textChanged, this, &VisitorDropdown::refresh);
    m_disabled = !disabled; // so that setDisabled applies it
    // Has to follow the building of m_field, whose cursor, style property and focus policy it
    // sets.
    setDisabled(disabled);
    refresh();
}

// Hides QWidget::setDisabled, which is not virtual: a call through a QWidget pointer reaches Qt's
// own version and leaves m_disabled as it was.
void VisitorDropdown::setDisabled(bool disabled)
{
    if (disabled == m_disabled)
        return;
    m_disabled = disabled;
    // Counts typed so far stay in the controllers, neither repaired nor put back, and the callback
    // is not called.
    if (m_disabled && isPanelOpen())
        closePanel();
    m_field->setCursor(m_disabled ? Qt::ArrowCursor : Qt::PointingHandCursor);
    // Greyed by the style sheet; the field stays a widget that takes (and ignores) a tap.
    theme::setStyleProperty(m_field, "inactive", m_disabled);
    // Space, Enter or a digit opens it from the keyboard.
    m_field->setFocusPolicy(m_disabled ? Qt::NoFocus : Qt::StrongFocus);
}

VisitorDropdown::~VisitorDropdown()
{
    // m_overlay is a QPointer, so a layer that has already been deleted reads as null here.
    if (m_overlay)
        m_overlay->close();
}

bool VisitorDropdown::isPanelOpen() const
{
    return m_overlay && m_overlay->isOpen();
}

// Serves the field and, while the panel exists, its two edits. Returning true ends the event here;
// what is not handled goes on to the widget it was meant for.
bool VisitorDropdown::eventFilter(QObject *watched, QEvent *event)
{
    // A disabled field also swallows the release, as openPanel returns without doing anything.
    if (watched == m_field && event->type() == QEvent::MouseButtonRelease) {
        openPanel();
        return true;
    }
    if (event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    auto *key = static_cast<QKeyEvent *>(event);
    if (watched == m_field) {
        switch (key->key()) {
        case Qt::Key_Space:
        case Qt::Key_Return:
        case Qt::Key_Enter:
            openPanel();
            return true;
        default:
            break;
        }
        // A digit typed on the field is the number of adults.
        if (key->text().size() == 1 && key->text().at(0).isDigit()
            && key->modifiers() == Qt::NoModifier) {
            // On a disabled field this opens nothing and m_adultsEdit stays null, hence the test
            // that follows. The digit is passed as the whole proposed text, so it replaces the old
            // count: with 12 shown, pressing 3 proposes "3", not "123".
            openPanel();
            if (m_adultsEdit)
                edited(m_adultsEdit, m_adults, BookingState::adultRange, key->text());
            return true;
        }
    }
    if (watched == m_adultsEdit || watched == m_childrenEdit)
        return countKey(static_cast<QLineEdit *>(watched), key);
    return QWidget::eventFilter(watched, event);
}

// Returns true when the key was used up; false lets the line edit treat it as ordinary typing.
bool VisitorDropdown::countKey(QLineEdit *edit, QKeyEvent *key)
{
    // Arrows and Enter on the number pad carry KeypadModifier and must still work. With another
    // modifier, as in Shift+Up, the key is left to the edit.
    if (key->modifiers() & ~Qt::KeypadModifier)
        return false;
    switch (key->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
        (this
             ->*(edit == m_adultsEdit
                     ? &VisitorDropdown::stepAdults
                     : &VisitorDropdown::stepChildren))(key->key() == Qt::Key_Up ? +1 : -1);
        // Stepping rewrites the text and so drops the selection; selecting it again lets the next
        // typed digit replace the count.
        edit->selectAll();
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        apply();
        return true;
    default:
        return false;
    }
}

// Copies from the controllers to the display and never the other way, so it can run after each
// change, whoever made it.
void VisitorDropdown::refresh()
{
    const QString a = m_adults ? m_adults->text() : QString();
    const QString c = m_children ? m_children->text() : QString();
    // The counts the booking will take: an emptied count reads as its range's minimum.
    m_summary->setText(QStringLiteral("<b>%1</b> Adult &nbsp; <b>%2</b> Child")
                           .arg(BookingState::countOf(a, BookingState::adultRange))
                           .arg(BookingState::countOf(c, BookingState::childRange)));
    // Written only when different, because setText moves the cursor to the end and clears the
    // selection even for the same text.
    if (m_adultsEdit && m_adultsEdit->text() != a)
        m_adultsEdit->setText(a);
    if (m_childrenEdit && m_childrenEdit->text() != c)
        m_childrenEdit->setText(c);
}

// The owner gets the raw texts, which may be empty, while the summary shows the counts read from
// them.
void VisitorDropdown::notify()
{
    refresh();
    if (m_onChanged)
        m_onChanged(m_adults ? m_adults->text() : QString(),
                    m_children ? m_children->text() : QString());
}

void VisitorDropdown::openPanel()
{
    if (m_disabled || isPanelOpen() || !m_adults || !m_children)
        return;
    // Kept for cancel, so they must be taken before the panel can change anything.
    m_adultsAtOpen = m_adults->text();
    m_childrenAtOpen = m_children->text();
    m_overlay = new OverlayLayer(this);
    auto *panel = new RaisedPanel(m_overlay, 8);
    panel->setObjectName(QStringLiteral("visitorPanel"));
    panel->setBorder(theme::secondaryGold());
    auto *column = new QVBoxLayout(panel);
    column->setContentsMargins(10, 10, 10, 10);

    // Builds one row: name, range, minus, edit, plus. It captures by reference because it runs
    // only inside this function; the slots connected in it outlive the call and therefore copy
    // what they use.
    auto addRow = [&](const QString &label, TextController *controller, CountRange range,
                      QPointer<QLineEdit> &edit, QPointer<QLabel> &rangeLabel,
                      void (VisitorDropdown::*step)(int)) {
        auto *row = new QHBoxLayout;
        auto *name = plainLabel(label);
        name->setFont(theme::font(14 * m_factor));
        row->addWidget(name);
        rangeLabel = plainLabel(BookingState::rangeText(range));
        rangeLabel->setObjectName(label + QStringLiteral("Range"));
        rangeLabel->setFont(theme::font(11 * m_factor));
        theme::setRole(rangeLabel, "countRange");
        row->addWidget(rangeLabel);
        row->addStretch();
        auto *minus = new QPushButton(QStringLiteral("−"));
        minus->setObjectName(label + QStringLiteral("Minus"));
        minus->setFixedSize(28, 28);
        edit = new QLineEdit(controller->text());
        edit->setObjectName(label + QStringLiteral("Edit"));
        edit->setAlignment(Qt::AlignCenter);
        // The scaled width less 60 pixels: 60 at a factor of 1, 120 at 1.5.
        edit->setFixedWidth(int(120 * m_factor) - 60);
        edit->setToolTip(QStringLiteral("Type the number; Up and Down step it, Enter applies"));
        edit->setPlaceholderText(BookingState::rangeText(range));
        theme::setRole(edit, "countEdit");
        edit->installEventFilter(this);
        auto *plus = new QPushButton(QStringLiteral("+"));
        plus->setObjectName(label + QStringLiteral("Plus"));
        plus->setFixedSize(28, 28);
        // The keyboard types and steps the count in its field; the buttons are for the pointer.
        minus->setFocusPolicy(Qt::NoFocus);
        plus->setFocusPolicy(Qt::NoFocus);
        row->addWidget(minus);
        row->addWidget(edit);
        row->addWidget(plus);
        column->addLayout(row);
        QLineEdit *e = edit;
        // textEdited comes from the user's typing and not from setText, so the corrections made by
        // edited and refresh do not come back here.
        connect(edit, &QLineEdit::textEdited, this,
                [=, this](const QString &proposed) { edited(e, controller, range, proposed); });
        connect(minus, &QPushButton::clicked, this, [=, this] { (this->*step)(-1); });
        connect(plus, &QPushButton::clicked, this, [=, this] { (this->*step)(+1); });
    };
    addRow(QStringLiteral("Adult"), m_adults, BookingState::adultRange, m_adultsEdit, m_adultsRange,
           &VisitorDropdown::stepAdults);
    addRow(QStringLiteral("Child"), m_children, BookingState::childRange, m_childrenEdit,
           m_childrenRange, &VisitorDropdown::stepChildren);
    auto *line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    column->addWidget(line);
    auto *applyButton = new QPushButton(QStringLiteral("Apply"));
    applyButton->setObjectName(QStringLiteral("visitorApply"));
    theme::setRole(applyButton, "primary");
    column->addWidget(applyButton, 0, Qt::AlignRight);
    connect(applyButton, &QPushButton::clicked, this, &VisitorDropdown::apply);
    connect(m_overlay, &OverlayLayer::tappedOutside, this, &VisitorDropdown::closeWithRepair);
    connect(m_overlay, &OverlayLayer::cancelled, this, &VisitorDropdown::cancel);

    // The field is 40 pixels high, so starting at 35 makes the panel overlap its lowest 5 pixels.
    const QPoint at = m_field->mapTo(window(), QPoint(0, 35));
    // The width is fixed before adjustSize, which then has only the height to work out.
    panel->setFixedWidth(m_field->width());
    panel->adjustSize();
    panel->move(m_overlay->mapFrom(window(), at));
    panel->show();
    m_overlay->show();
    m_overlay->raise();
    m_overlay->takeKeyboard(m_adultsEdit, OverlayLayer::Escape::Cancel);
    // With the old count selected, the first digit typed replaces it.
    m_adultsEdit->selectAll();
}

// Takes a proposed text for one count. typedCount weighs it against the controller's present text
// and the range, and what it keeps goes to both the controller and the edit, so a refused
// character disappears again.
void VisitorDropdown::edited(QLineEdit *edit, TextController *controller, CountRange range,
                             const QString &proposed)
{
    const BookingState::TypedCount kept
        = BookingState::typedCount(controller->text(), proposed, range);
    controller->setText(kept.text);
    if (edit->text() != kept.text)
        edit->setText(kept.text);
    setWarning(edit, kept.pastLimit);
    // A text that is no number, such as an emptied edit, stays in the controller but is not
    // reported yet; the owner hears of it when the panel closes through apply, closeWithRepair or
    // cancel.
    bool ok = false;
    kept.text.toInt(&ok);
    if (ok)
        notify();
}

// An edit other than the adults' is taken to be the children's. The edit and its range caption
// change together.
void VisitorDropdown::setWarning(QLineEdit *edit, bool pastLimit)
{
    QLabel *range = edit == m_adultsEdit ? m_adultsRange : m_childrenRange;
    theme::setStyleProperty(edit, "warning", pastLimit);
    if (range)
        theme::setStyleProperty(range, "warning", pastLimit);
}

// Also usable with the panel closed, when there is no warning to clear. With it open, a step
// removes the warning left by earlier typing.
void VisitorDropdown::stepAdults(int delta)
{
    m_adults->setText(
        BookingState::steppedCount(m_adults->text(), delta, BookingState::adultRange));
    if (m_adultsEdit)
        setWarning(m_adultsEdit, false);
    notify();
}

// The same as stepAdults, on the children's text and range.
void VisitorDropdown::stepChildren(int delta)
{
    m_children->setText(
        BookingState::steppedCount(m_children->text(), delta, BookingState::childRange));
    if (m_childrenEdit)
        setWarning(m_childrenEdit, false);
    notify();
}

// Leaves the counts alone and does not call the callback; callers that must report call notify
// afterwards.
void VisitorDropdown::closePanel()
{
    if (m_overlay)
        m_overlay->close();
    // Cleared at once, so isPanelOpen is false whatever the layer's own lifetime.
    m_overlay = nullptr;
    refresh();
}

// The texts are repaired before closing, so the callback finds the panel closed and the counts
// final.
void VisitorDropdown::closeWithRepair()
{
    m_adults->setText(BookingState::repairedCount(m_adults->text(), BookingState::adultRange));
    m_children->setText(BookingState::repairedCount(m_children->text(), BookingState::childRange));
    closePanel();
    notify();
}

// The owner has already been told of counts typed or stepped meanwhile, so the restored ones must
// be reported too.
void VisitorDropdown::cancel()
{
    m_adults->setText(m_adultsAtOpen);
    m_children->setText(m_childrenAtOpen);
    closePanel();
    notify();
}

// Edits reached the controllers as they were made, so there is nothing left to copy.
void VisitorDropdown::apply()
{
    // Nothing is repaired, but the owner learns the texts as they stand (an emptied count
    // included), so that what it books is what the field shows.
    closePanel();
    notify();
}
