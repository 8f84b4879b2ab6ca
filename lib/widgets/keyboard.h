#pragma once

class QApplication;

namespace keyboard {

// Enter (Return or the keypad's) presses the focused push or tool button anywhere in the
// program, as Space does; dialog windows keep their own default-button rule. Installing twice
// installs once.
void install(QApplication &app);

} // namespace keyboard
