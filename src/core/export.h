/*
 * Exports the marked symbols while the library itself is built, imports them elsewhere.
 */
#pragma once
#include <QtCore/qglobal.h>

#if defined(MIRAVO_APP_LIBRARY)
#define MIRAVO_EXPORT Q_DECL_EXPORT
#else
#define MIRAVO_EXPORT Q_DECL_IMPORT
#endif
