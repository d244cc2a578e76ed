#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include "config/globals.h"

// A fresh empty current directory per test, since the settings file is named relative to it, and
// GLOBALS paths cleared.
class ConfigFolder {
public:
    ConfigFolder() : previous_(QDir::currentPath()) {
        QDir::setCurrent(dir_.path());
        GLOBALS::kat_source.clear();
        GLOBALS::tpb_source.clear();
        GLOBALS::bit_source.clear();
        GLOBALS::search_source.clear();
    }
    ~ConfigFolder() { QDir::setCurrent(previous_); }

    static void write(const QByteArray& bytes) {
        QFile file(QStringLiteral("config.ini"));
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(file.write(bytes), bytes.size());
    }
    // Bytes of the file; null when there is none.
    static QByteArray read() {
        QFile file(QStringLiteral("config.ini"));
        if (!file.open(QIODevice::ReadOnly)) return QByteArray();
        QByteArray bytes = file.readAll();
        return bytes.isNull() ? QByteArray("") : bytes;
    }

private:
    QString previous_;
    QTemporaryDir dir_;
};

inline const QByteArray kSig("\xEF\xBB\xBF");
