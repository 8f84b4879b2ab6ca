/*
 * Reports a widget's size and its top-left corner in window coordinates; a null widget gives a
 * null point and an invalid size.
 */
#include "services/commonService.h"

#include <QWidget>

QVariantMap BaseServices::findOffsetAndHeight(const QWidget *key)
{
    if (!key)
        return { { QStringLiteral("offset"), QPoint() }, { QStringLiteral("size"), QSize() } };
    const QPoint offset = key->mapTo(key->window(), QPoint(0, 0));
    return { { QStringLiteral("offset"), offset }, { QStringLiteral("size"), key->size() } };
}
