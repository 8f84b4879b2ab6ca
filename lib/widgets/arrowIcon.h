#pragma once

#include <QColor>
#include <QIcon>

// A drawn arrow (a shaft with a head, or a chevron), in one colour while enabled and another
// while disabled, so that a disabled arrow never looks like an enabled one.
enum class ArrowShape { Back, Chevron };
QIcon arrowIcon(Qt::ArrowType direction, ArrowShape shape, const QColor &enabled,
                const QColor &disabled);
