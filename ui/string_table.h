#pragma once

#include <QJsonObject>
#include <QString>

// The program's named page texts, `Tarnwick.Strings`, stored in the program's resources. An entry
// is either a text of its own or the name of a resource file that holds it (the Magnet Grabber
// page), read at each lookup.
class StringTable {
public:
    // Opens the table; an unreadable table looks up every entry as empty.
    StringTable();

    // The text of entry `name`, looked up anew at each call; empty for an unknown name.
    QString text(const QString& name) const;

private:
    QJsonObject texts_;
    QJsonObject files_;
};
