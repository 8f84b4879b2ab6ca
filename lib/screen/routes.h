#pragma once

#include <QString>

// The route names under which screens are shown. Letter case is part of the name.
namespace routes {
inline const QString home = QStringLiteral("/home");
inline const QString history = QStringLiteral("/history");
inline const QString report = QStringLiteral("/report");
inline const QString resetPassword = QStringLiteral("/reset-password");
inline const QString login = QStringLiteral("/Login");
} // namespace routes

// Links every screen reached by a route name into the navigator. Called once at start-up.
void registerScreens();
