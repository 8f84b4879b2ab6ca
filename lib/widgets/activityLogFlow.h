#pragma once

#include "widgets/dateRangePicker.h"

#include <QString>

class QWidget;

// Reads the activity log of the range and saves it as CSV, a slice at a time while the window
// goes on, telling the operator as every screen does: the toast "Something went wrong ..." when
// the read fails, the green snack bar with the file's path when it was saved. Counter and user
// name are "" before sign-in. Returns before the file is written.
void exportActivityLogsFrom(QWidget *context, const DateRange &range, const QString &counterName,
                            const QString &userName);
