#pragma once

#include <QString>

// The route names under which the navigator shows screens; each screen's module registers its
// builder under one (screen/routes.h). Letter case is part of the name.
namespace routes {
inline const QString home = QStringLiteral("/home");
inline const QString history = QStringLiteral("/history");
inline const QString report = QStringLiteral("/report");
inline const QString resetPassword = QStringLiteral("/reset-password");
inline const QString login = QStringLiteral("/Login");
} // namespace routes
