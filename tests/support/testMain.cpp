#include "support/testSystem.h"
#include "widgets/keyboard.h"
#include "widgets/theme.h"

#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    test_system::prepareOffscreenFonts();
    QApplication app(argc, argv);
    test_system::tuneOffscreenFonts();
    // The program's looks, as its start-up sets them: screens are styled by roles in this sheet.
    theme::applyLightTheme(app);
    keyboard::install(app);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
