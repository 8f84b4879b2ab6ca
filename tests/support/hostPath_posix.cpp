/*
 * Returns each path unchanged: here it is already the host's.
 */
#include "support/hostPath.h"

QString hostPath(const QString &path)
{
    return path;
}
