#pragma once
// The demo panel's test controls: a POST to its control address (faults on
// channels and documents, resets). Waits for the answer.

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QString>
#include <QUrl>

bool postControl(const QString &url);
