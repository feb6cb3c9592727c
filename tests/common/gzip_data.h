#pragma once
// A gzip member of some bytes, as a panel or a file would send it.

#include <QByteArray>

QByteArray gzipped(const QByteArray &data);
