#pragma once
// Network images of every screen go through a disk-cached network access
// manager, so posters, logos and avatars seen once load from disk on the next
// run and are not fetched again while they are fresh.

#include <QNetworkAccessManager>
#include <QQmlNetworkAccessManagerFactory>
#include <QString>

#include "core/export.h"

class QQmlEngine;

// A network access manager that names the app on every request.
class MIRAVO_EXPORT ImageNetworkManager : public QNetworkAccessManager {
    Q_OBJECT
public:
    using QNetworkAccessManager::QNetworkAccessManager;

protected:
    QNetworkReply *createRequest(Operation op, const QNetworkRequest &request, QIODevice *data) override;
};

// Hands the QML engine its network access managers. Qt Quick asks once per
// thread that loads (the engine's own and the image reader's); every manager
// shares the one cache folder and takes a cached copy when there is one.
// Pictures behind an address do not change; a new picture gets a new address.
class MIRAVO_EXPORT ImageCacheFactory : public QQmlNetworkAccessManagerFactory {
public:
    explicit ImageCacheFactory(QString directory = defaultDirectory(), qint64 maximumBytes = 256ll << 20);
    QNetworkAccessManager *create(QObject *parent) override;

    const QString &directory() const { return m_directory; }
    qint64 maximumBytes() const { return m_maximumBytes; }

    // "images" under the user's cache location.
    static QString defaultDirectory();

private:
    QString m_directory;
    qint64 m_maximumBytes;
};
