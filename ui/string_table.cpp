/*
 * Parses a JSON resource once into two maps, then resolves each name against the inline texts
 * first and the file entries second.
 */
#include "ui/string_table.h"

#include <QFile>
#include <QJsonDocument>

namespace {

const QString kTableDir = QStringLiteral(":/Tarnwick.Strings/");

QByteArray readResource(const QString& name) {
    QFile file(kTableDir + name);
    // Empty bytes parse to an empty object, so a missing table leaves both maps empty.
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll();
}

}  // namespace

StringTable::StringTable() {
    const QJsonObject table = QJsonDocument::fromJson(readResource(QStringLiteral("strings.json"))).object();
    texts_ = table.value(QStringLiteral("texts")).toObject();
    files_ = table.value(QStringLiteral("files")).toObject();
}

QString StringTable::text(const QString& name) const {
    const auto entry = texts_.find(name);
    if (entry != texts_.end()) return entry->toString();
    const auto file = files_.find(name);
    if (file != files_.end()) return QString::fromUtf8(readResource(file->toString()));
    return {};
}
