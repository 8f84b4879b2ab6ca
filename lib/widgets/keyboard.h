#pragma once

class QAbstractButton;
class QApplication;
class QWidget;

namespace keyboard {

// Enter (Return or the keypad's) presses the focused push or tool button anywhere in the
// program, as Space does; dialog windows keep their own default-button rule. Installing twice
// installs once.
void install(QApplication &app);

// Enter (without Shift or Ctrl) in `source` clicks `button` instead of reaching `source`; a held
// key clicks once. For a field or a list whose Enter means "done".
void enterClicks(QWidget *source, QAbstractButton *button);

} // namespace keyboard
