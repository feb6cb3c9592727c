/*
 * Builds network access managers that keep their replies in a size-limited disk cache. create
 * wires a manager to its cache, and createRequest then adjusts each request just before the base
 * class sends it.
 */
#include "widgets/image_cache_factory.h"

#include <QDir>
#include <QNetworkDiskCache>
#include <QNetworkRequest>
#include <QStandardPaths>

#include "core/http.h"

QNetworkReply *ImageNetworkManager::createRequest(Operation op, const QNetworkRequest &request,
                                                  QIODevice *data) {
    QNetworkRequest named(request);
    named.setHeader(QNetworkRequest::UserAgentHeader, QByteArray(Http::userAgent));
    // Fills in a default, so a request that chose its own cache policy keeps it. PreferCache
    // accepts even a stale copy, where Qt's default would check with the server first.
    if (!named.attribute(QNetworkRequest::CacheLoadControlAttribute).isValid())
        named.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::PreferCache);
    return QNetworkAccessManager::createRequest(op, named, data);
}

ImageCacheFactory::ImageCacheFactory(QString directory, qint64 maximumBytes)
    : m_directory(std::move(directory)), m_maximumBytes(maximumBytes) {}

QNetworkAccessManager *ImageCacheFactory::create(QObject *parent) {
    auto *manager = new ImageNetworkManager(parent);
    // The cache is a child of its manager and is destroyed with it.
    auto *cache = new QNetworkDiskCache(manager);
    QDir().mkpath(m_directory);
    cache->setCacheDirectory(m_directory);
    cache->setMaximumCacheSize(m_maximumBytes);
    manager->setCache(cache);
    return manager;
}

QString ImageCacheFactory::defaultDirectory() {
    return QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/images");
}
