#pragma once

#include <QString>

// Where the counter keeps its files. Tests point the three folders elsewhere with Overrides.
struct Paths
{
    // "databases" below the working directory.
    static QString databasesDir();
    // USERPROFILE/Documents/DatabaseBackups, else $HOME/Documents/DatabaseBackups.
    static QString backupDir();
    // The user's Documents folder + "/exports".
    static QString exportDir();

    struct Overrides
    {
        QString databasesDir;
        QString backupDir;
        QString exportDir;
    };
    // Empty members fall back to the defaults above.
    static void setOverrides(const Overrides &overrides);
};
