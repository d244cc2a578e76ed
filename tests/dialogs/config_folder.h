#pragma once

#include <QByteArray>
#include <QtTest>

#include <string>

#include "config/globals.h"
#include "tests/support/temp_dir.h"

// A fresh empty current directory per test, since the settings file is named relative to it, and
// GLOBALS paths cleared.
class ConfigFolder {
public:
    ConfigFolder() : inside_(dir_.path()) {
        GLOBALS::kat_source.clear();
        GLOBALS::tpb_source.clear();
        GLOBALS::bit_source.clear();
        GLOBALS::search_source.clear();
    }

    static void write(const QByteArray& bytes) {
        QVERIFY(tarnwick::support::writeFile("config.ini", bytes.toStdString()));
    }
    // Bytes of the file; null when there is none.
    static QByteArray read() {
        const auto bytes = tarnwick::support::readFileIfAny("config.ini");
        if (!bytes) return QByteArray();
        if (bytes->empty()) return QByteArray("");
        return QByteArray(bytes->data(), static_cast<qsizetype>(bytes->size()));
    }

private:
    tarnwick::support::TempDir dir_{"tarnwick-dialogs"};
    tarnwick::support::CurrentDir inside_;
};

inline const QByteArray kSig("\xEF\xBB\xBF");
