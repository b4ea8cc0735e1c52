/*
 * Gives each test its own temporary translations root, which is deleted along with the object.
 * write creates or overwrites one language's JSON file there and fails the current test if the
 * file cannot be opened.
 */
#pragma once

// A temporary translations root for tests: one "{code}.json" per language.

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace nrvn::testing {

class TranslationFiles {
public:
    QString root() const { return m_dir.path(); }
    QString pathOf(const QString& code) const { return m_dir.filePath(code + ".json"); }

    void write(const QString& code, const QByteArray& content) {
        QFile file(pathOf(code));
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
    }
    void remove(const QString& code) { QFile::remove(pathOf(code)); }

private:
    QTemporaryDir m_dir;
};

}  // namespace nrvn::testing
