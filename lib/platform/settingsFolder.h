#pragma once

#include <QString>

// The folder that holds counter.ini when COUNTER_CONFIG names none: the application's
// configuration folder of the running user (~/.config/TicketCounter/ticket-counter on Linux,
// %APPDATA%\TicketCounter\ticket-counter on Windows). The application's name must be set first.
namespace settings_folder {

QString path();

} // namespace settings_folder
