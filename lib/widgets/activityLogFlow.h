#pragma once

#include "services/slices.h"
#include "widgets/dateRangePicker.h"

#include <QString>
#include <chrono>

class QWidget;

// Reads the activity log of the range and saves it as CSV, a slice at a time while the window
// goes on, telling the operator as every screen does: the toast "Something went wrong ..." when
// the read fails, the green snack bar with the file's path when it was saved. Counter and user
// name are "" before sign-in. Returns before the file is written; the file is written to its end
// even when `context` is gone meanwhile, and only then is nothing said. `budget` is the time of
// one slice.
void exportActivityLogsFrom(QWidget *context, const DateRange &range, const QString &counterName,
                            const QString &userName,
                            std::chrono::milliseconds budget = slices::budget);
